// Card-services stand-in: slot, host/slave identity and the error record.
#include <gtest/gtest.h>

#include "card_sim.h"

namespace {

// Does nothing; its address is what the test looks for in the kept copy.
void print1(const char *, uint32_t, uint32_t) {}

class CardSim : public ::testing::Test {
protected:
    // The card state is global, so each test puts it back for the next one.
    void TearDown() override { card_sim_reset(); }
};

} // namespace

TEST_F(CardSim, DefaultsAreSlotOneHostCard) {
    EXPECT_EQ(qmpon_main_get_slotno(), 1);
    // Starts at 7 so that a call which reports success without writing the id is noticed.
    uint32_t id = 7;
    EXPECT_EQ(qmdrv_kdrv_get_host_slave_id(&id), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(card_sim_err_record(), nullptr);
}

TEST_F(CardSim, SettingsAreReportedAndResetRestoresDefaults) {
    card_sim_set_slot(5);
    card_sim_set_slave(1);
    uint32_t id = 0;
    EXPECT_EQ(qmpon_main_get_slotno(), 5);
    EXPECT_EQ(qmdrv_kdrv_get_host_slave_id(&id), 0);
    EXPECT_EQ(id, 1u);
    card_sim_set_slave(0);
    EXPECT_EQ(qmdrv_kdrv_get_host_slave_id(&id), 0);
    EXPECT_EQ(id, 0u);

    card_sim_set_slave(1);
    card_sim_reset();
    EXPECT_EQ(qmpon_main_get_slotno(), 1);
    EXPECT_EQ(qmdrv_kdrv_get_host_slave_id(&id), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_NE(qmdrv_kdrv_get_host_slave_id(nullptr), 0);
}

TEST_F(CardSim, ErrorRecordIsKept) {
    npd_err_record_t copy{};
    // Returns 0 while no record is registered and 1 once there is one to copy.
    EXPECT_EQ(card_sim_err_record_copy(&copy), 0);
    {
        npd_err_record_t record{}; // gone once registered: the copy stays
        record.print1 = print1;
        ASSERT_EQ(Fem_Api_Dfx_ErrRecord_Reg(3, &record), 0);
        // The address is compared while the record still exists; after this block the test reads
        // the contents from the copy.
        EXPECT_EQ(card_sim_err_record(), &record);
    }
    EXPECT_EQ(card_sim_err_record_unit(), 3u);
    ASSERT_EQ(card_sim_err_record_copy(&copy), 1);
    EXPECT_EQ(copy.print1, &print1);
    EXPECT_EQ(copy.print2, nullptr);
    EXPECT_EQ(copy.end, 0u);

    // A null record is refused and the registered one stays.
    EXPECT_NE(Fem_Api_Dfx_ErrRecord_Reg(0, nullptr), 0);
    EXPECT_EQ(card_sim_err_record_unit(), 3u);
    // Compared with null and not followed, since the record it points to has gone out of scope.
    EXPECT_NE(card_sim_err_record(), nullptr);

    card_sim_reset();
    EXPECT_EQ(card_sim_err_record(), nullptr);
    EXPECT_EQ(card_sim_err_record_unit(), 0u);
    EXPECT_EQ(card_sim_err_record_copy(&copy), 0);
}
