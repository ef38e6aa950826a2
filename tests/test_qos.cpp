// HQoS model and queue ids, shapers, rate limits, scheduling, trust mode and
// the priority map, observed in the simulated processor.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "bep_sim.h"
#include "console_capture.h"
#include "npd_sim.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "vro_qos.h"

namespace {

class QosTest : public ::testing::Test {
protected:
    void SetUp() override {
        npd_sim::reset();
        g_switch_debug_flags = SWITCH_DEBUG_ERROR;
        qmdrv_switch_vro_portmap_init();
        switch_register_log2phy_port(qmdrv_switch_vro_log2phy_port);
        switch_register_phy2log_port(qmdrv_switch_vro_phy2log_port);
    }
    static uint64_t qos_calls() {
        uint64_t n = 0;
        for (const auto &[name, count] : npd_sim::call_counts())
            if (name.rfind("Npd_Api_Qos_", 0) == 0)
                n += count;
        return n;
    }
    static bool shaper_is(const npd_shaper_t &s, uint32_t cir, uint32_t cbs, uint32_t pir, uint32_t pbs) {
        return s.cir == cir && s.cbs == cbs && s.pir == pir && s.pbs == pbs;
    }
};

// ---------------------------------------------------------------- queue ids

struct QueueIdCase {
    uint32_t model;
    uint32_t port, onu; // onu: internal number
    uint16_t id;
};

TEST_F(QosTest, QueueIdsInBothModels) {
    const QueueIdCase cases[] = {
        {0, 3, 5, 260}, {1, 3, 5, 256},     {0, 1, 128, 127}, {1, 1, 128, 0},
        {0, 1, 1, 0},   {0, 16, 128, 2047}, {1, 16, 7, 1920},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(switch_vro40735_set_hqos_model(0, c.model), 0);
        uint16_t sq = 0xFFFF, gq = 0xFFFF;
        EXPECT_EQ(switch_get_sqid_by_onu(c.port, c.onu, &sq), 0);
        EXPECT_EQ(switch_get_gqid_by_onu(c.port, c.onu, &gq), 0);
        EXPECT_EQ(sq, c.id) << "model " << c.model << " port " << c.port << " onu " << c.onu;
        EXPECT_EQ(gq, c.id);
    }
}

TEST_F(QosTest, OnuIdOneIsQueue127InAdvancedModel) {
    uint16_t internal = 0, sq = 0;
    ASSERT_EQ(switch_vro40735_get_switch_internal_onuid(1, &internal), 0);
    EXPECT_EQ(internal, 128);
    ASSERT_EQ(switch_get_sqid_by_onu(1, internal, &sq), 0);
    EXPECT_EQ(sq, 127);
}

TEST_F(QosTest, OnlyVoltZeroModelCounts) {
    ASSERT_EQ(switch_vro40735_set_hqos_model(3, SWITCH_HQOS_MODEL_NORMAL), 0);
    uint16_t sq = 0;
    ASSERT_EQ(switch_get_sqid_by_onu(3, 5, &sq), 0);
    EXPECT_EQ(sq, 260);
    uint32_t m = 9;
    ASSERT_EQ(switch_vro40735_get_hqos_model(3, &m), 0);
    EXPECT_EQ(m, 1u);
    ASSERT_EQ(switch_vro40735_get_hqos_model(0, &m), 0);
    EXPECT_EQ(m, 0u);
}

TEST_F(QosTest, QueueIdRefusesOutOfRangeInput) {
    uint16_t sq = 0xABCD;
    const uint32_t bad[][2] = {{0, 1}, {17, 1}, {1, 0}, {1, 129}};
    for (const auto &b : bad) {
        EXPECT_EQ(switch_get_sqid_by_onu(b[0], b[1], &sq), -4);
        EXPECT_EQ(switch_get_gqid_by_onu(b[0], b[1], &sq), -4);
    }
    EXPECT_EQ(sq, 0xABCD);
    EXPECT_EQ(switch_get_sqid_by_onu(1, 1, nullptr), -4);
}

TEST_F(QosTest, SqidTraceNamesModel) {
    g_switch_debug_flags = SWITCH_DEBUG_PARAM;
    ConsoleCapture cap;
    uint16_t sq = 0;
    switch_get_sqid_by_onu(3, 5, &sq);
    EXPECT_NE(cap.text().find("\r\n advanced sqid_port: 3, sw_onuid: 5 \r\n"), std::string::npos);
    switch_vro40735_set_hqos_model(0, 1);
    cap.clear();
    switch_get_sqid_by_onu(3, 5, &sq);
    EXPECT_NE(cap.text().find("\r\n normal sqid_port: 3, sw_onuid: 5 \r\n"), std::string::npos);
    g_switch_debug_flags = 0;
    cap.clear();
    switch_get_sqid_by_onu(3, 5, &sq);
    EXPECT_EQ(cap.text(), "");
}

TEST_F(QosTest, HqosModelSetGetErrors) {
    ConsoleCapture cap;
    ASSERT_EQ(switch_vro40735_set_hqos_model(0, 1), 0);
    EXPECT_EQ(switch_vro40735_set_hqos_model(0, 2), -4);
    EXPECT_NE(cap.text().find(" Input Param Error! model = 2 \r\n"), std::string::npos);
    EXPECT_EQ(switch_vro40735_set_hqos_model(8, 0), -4);
    EXPECT_NE(cap.text().find(" Input Param Error! volt id = 8 \r\n"), std::string::npos);
    uint32_t m = 7;
    ASSERT_EQ(switch_vro40735_get_hqos_model(0, &m), 0);
    EXPECT_EQ(m, 1u); // kept
    ASSERT_EQ(switch_vro40735_get_hqos_model(7, &m), 0);
    EXPECT_EQ(m, 0u);
    cap.clear();
    EXPECT_EQ(switch_vro40735_get_hqos_model(8, &m), -4);
    EXPECT_NE(cap.text().find(" Input Param Error! volt id=8 model="), std::string::npos);
    EXPECT_EQ(switch_vro40735_get_hqos_model(0, nullptr), -4);
}

TEST_F(QosTest, PhyportByOnuType) {
    uint8_t phy = 0xEE;
    for (uint32_t type : {0u, 1u, 2u}) {
        ASSERT_EQ(switch_get_phyport_by_onu_type(16, type, &phy), 0);
        EXPECT_EQ(phy, 15);
    }
    EXPECT_EQ(switch_get_phyport_by_onu_type(1, 0, nullptr), -4);
    ConsoleCapture cap;
    EXPECT_EQ(switch_get_phyport_by_onu_type(17, 0, &phy), -4);
    EXPECT_NE(cap.text().find(" port map failed\n"), std::string::npos);
}

TEST(QosNoPortMap, ConversionsFailWithoutRegistration) {
    npd_sim::reset();
    uint8_t phy = 0;
    EXPECT_EQ(switch_get_phyport_by_onu_type(1, 0, &phy), -4);
    EXPECT_EQ(switch_set_hqos_port_shaper_init(), -4);
    EXPECT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 1, 0, 10000, 0), -4);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_SetPortShaper"), 0u);
}

// ---------------------------------------------------------- start-up inits

TEST_F(QosTest, ShaperInitLoadsDefaultsAndCreatesLock) {
    ASSERT_EQ(switch_set_hqos_shaper_init(), 0);
    EXPECT_NE(g_switch_hqos_op_lock, nullptr);
    const npd_sim::Qos &q = npd_sim::qos();
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_TRUE(q.cpu_shaper_set[i]);
        EXPECT_TRUE(shaper_is(q.cpu_shaper[i], 2000, 2173, 5000, 2360)) << i;
    }
    const uint32_t depths[][3] = {{0, 64, 1024},   {1, 256, 1024}, {3, 32, 1024}, {2, 64, 2048},
                                  {4, 512, 65535}, {5, 64, 2048},  {6, 512, 2048}};
    EXPECT_EQ(q.queue_depth.size(), 7u);
    for (const auto &d : depths) {
        auto it = q.queue_depth.find({d[0], 0u});
        ASSERT_NE(it, q.queue_depth.end()) << d[0];
        for (uint32_t i = 0; i < 8; i++) {
            EXPECT_EQ(it->second.single_depth[i], d[1]);
            EXPECT_EQ(it->second.both_depth[i], d[2]);
        }
    }
}

TEST_F(QosTest, ShaperInitLoadsTheDefaultsAndReportsAFailure) {
    npd_sim::fail_call("Npd_Api_Qos_SetCpuShaper", npd_sim::kErrInjected, false, 2);
    npd_sim::fail_call("Npd_Api_Qos_SetQueueInitDepth");
    ConsoleCapture cap;
    EXPECT_EQ(switch_set_hqos_shaper_init(), -1);
    EXPECT_NE(g_switch_hqos_op_lock, nullptr);
    // The CPU shapers stop at the first failure; the depths go on.
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_SetCpuShaper"), 3u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_SetQueueInitDepth"), 7u);
    EXPECT_EQ(npd_sim::qos().queue_depth.size(), 6u);
    EXPECT_NE(cap.text().find(", ret = 2047, qos_queue_type =0,qos_port_type = 0,singledepth=64,bothdepth=1024 \r\n"),
              std::string::npos);
}

TEST_F(QosTest, QueueDepthFailureReported) {
    npd_sim::fail_call("Npd_Api_Qos_SetQueueInitDepth", 0x703);
    ConsoleCapture cap;
    EXPECT_EQ(switch_set_hqos_info_queue_depth(4, 1, 10, 20), -1);
    EXPECT_NE(cap.text().find("ret = 1795, qos_queue_type =4,qos_port_type = 1,singledepth=10,bothdepth=20 \r\n"),
              std::string::npos);
    EXPECT_EQ(switch_set_hqos_info_queue_depth(4, 1, 10, 20), 0);
    EXPECT_EQ(npd_sim::qos().queue_depth.at({4u, 1u}).both_depth[7], 20u);
}

TEST_F(QosTest, CpuShaperInitStopsAtFirstFailure) {
    npd_sim::fail_call("Npd_Api_Qos_SetCpuShaper", npd_sim::kErrInjected, false, 4);
    EXPECT_EQ(switch_set_hqos_to_cpu_shaper_init(), -1);
    const npd_sim::Qos &q = npd_sim::qos();
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(q.cpu_shaper_set[i], i < 4) << i;
}

TEST_F(QosTest, OnuShaperInitProgramsEveryQueue) {
    ASSERT_EQ(switch_set_hqos_onu_shaper_init(), 0);
    const npd_sim::Qos &q = npd_sim::qos();
    EXPECT_EQ(q.subscriber_map.size(), 2048u);
    EXPECT_EQ(q.onu_shaper.size(), 2048u);
    EXPECT_EQ(q.onu_map.size(), 2048u);
    EXPECT_EQ(q.subscriber_map.at(260), 260u);
    EXPECT_EQ(q.onu_map.at(260), 2u); // PON port 3
    EXPECT_EQ(q.onu_map.at(2047), 15u);
    EXPECT_TRUE(shaper_is(q.onu_shaper.at(127).shaper, 0, 0, 10000000, 10000000));
    EXPECT_EQ(q.onu_shaper.at(127).opt.opt[0], 0);
    EXPECT_EQ(q.onu_shaper.at(127).opt.opt[1], 0);
}

TEST_F(QosTest, OnuShaperInitStopsAtFailure) {
    npd_sim::fail_call("Npd_Api_Qos_SetOnuShaper", npd_sim::kErrInjected, false, 1);
    ConsoleCapture cap;
    EXPECT_EQ(switch_set_hqos_onu_shaper_init(), -1);
    EXPECT_NE(cap.text().find(", port = 1, onuid = 2, gqid = 1\r\n"), std::string::npos);
    EXPECT_EQ(npd_sim::qos().subscriber_map.size(), 2u);
    EXPECT_EQ(npd_sim::qos().onu_map.size(), 1u);
}

TEST_F(QosTest, PortShaperInitConvertsOnly) {
    EXPECT_EQ(switch_set_hqos_port_shaper_init(), 0);
    EXPECT_EQ(qos_calls(), 0u);
}

// ---------------------------------------------------------------- weights

struct WeightCase {
    const char *name;
    std::array<uint8_t, 8> given;
    std::array<uint8_t, 8> programmed;
};

const WeightCase kWeightCases[] = {
    {"three_equal", {1, 1, 1, 0, 0, 0, 0, 0}, {33, 33, 34, 0, 0, 0, 0, 0}},
    {"single_last", {0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 0, 0, 100}},
    {"single_first", {200, 0, 0, 0, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0, 0, 0}},
    {"all_zero_sp", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"gaps", {0, 3, 0, 3, 0, 3, 0, 0}, {0, 33, 0, 33, 0, 34, 0, 0}},
    {"all_max", {255, 255, 255, 255, 255, 255, 255, 255}, {12, 12, 12, 12, 12, 12, 12, 16}},
    {"uneven", {10, 20, 30, 40, 0, 0, 0, 0}, {10, 20, 30, 40, 0, 0, 0, 0}},
    {"sevenths", {1, 1, 1, 1, 1, 1, 1, 0}, {14, 14, 14, 14, 14, 14, 16, 0}},
};

class WeightTest : public QosTest, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(WeightTest, ProgrammedAndStored) {
    const WeightCase &c = GetParam();
    std::array<uint8_t, 8> given = c.given;
    ASSERT_EQ(switch_vro40735_set_port_schedule_mode(0, 1, given.data()), 0);
    EXPECT_EQ(npd_sim::qos().weight, c.programmed);
    std::array<uint8_t, 8> out{};
    ASSERT_EQ(switch_vro40735_get_port_schedule_mode(0, 1, out.data()), 0);
    EXPECT_EQ(out, c.given); // the weights as given, not the percentages
}

INSTANTIATE_TEST_SUITE_P(Cases, WeightTest, ::testing::ValuesIn(kWeightCases),
                         [](const ::testing::TestParamInfo<WeightCase> &i) { return std::string(i.param.name); });

TEST_F(QosTest, ScheduleModeNullAndFailures) {
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_set_port_schedule_mode(0, 1, nullptr), -4);
    EXPECT_NE(cap.text().find(" NULL Pointer Param!\r\n"), std::string::npos);
    EXPECT_EQ(switch_vro40735_get_port_schedule_mode(0, 1, nullptr), -4);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_SetQueueWeight"), 0u);

    uint8_t w[8] = {1, 2, 0, 0, 0, 0, 0, 0};
    npd_sim::fail_call("Npd_Api_Qos_SetQueueWeight");
    cap.clear();
    EXPECT_EQ(switch_vro40735_set_port_schedule_mode(0, 1, w), -1);
    EXPECT_NE(cap.text().find(" None SP mode set queue weight failed! ret = 2047 \r\n"), std::string::npos);
    EXPECT_EQ(std::memcmp(g_switch_pri_weight, w, 8), 0); // kept though the call failed

    uint8_t zero[8] = {};
    npd_sim::fail_call("Npd_Api_Qos_SetQueueWeight");
    cap.clear();
    EXPECT_EQ(switch_vro40735_set_port_schedule_mode(0, 1, zero), -1);
    EXPECT_NE(cap.text().find(" SP mode set queue weight failed! ret = 2047 \r\n"), std::string::npos);

    npd_sim::fail_call("Npd_Api_Qos_GetQueueWeight");
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(switch_vro40735_get_port_schedule_mode(0, 1, out), -1);
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(QosTest, ScheduleModeTraces) {
    g_switch_debug_flags = SWITCH_DEBUG_PARAM;
    uint8_t w[8] = {1, 1, 1, 0, 0, 0, 0, 0};
    ConsoleCapture cap;
    ASSERT_EQ(switch_vro40735_set_port_schedule_mode(2, 5, w), 0);
    const std::string t = cap.text();
    EXPECT_NE(t.find("volt_id = 2, port_no=5, sched_weight[7] = 0 \r\n"), std::string::npos);
    EXPECT_NE(t.find("] total weight = 3 \r\n"), std::string::npos);
    EXPECT_NE(t.find("] non-sp mode, weight[2] = 33 \r\n"), std::string::npos);
    EXPECT_NE(t.find("] non-sp mode, weight[2] = 34 \r\n"), std::string::npos);
    EXPECT_NE(t.find("Params: switch_vro40735_set_port_schedule_mode line,"), std::string::npos);
}

TEST_F(QosTest, DefaultBurst) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 2048},           {15, 2048},           {16, 2049},
        {10000, 2673},       {10000000, 627048},   {34359743, 2149531},
        {34359744, 2149532}, {100000000, 6252048}, {0xFFFFFFFFu, 268437503},
    };
    for (const auto &[rate, burst] : cases)
        EXPECT_EQ(switch_default_burst(rate), burst) << rate;
}

// ------------------------------------------------------------ egress rate

TEST_F(QosTest, EgressRateProgrammedWithDefaultBurst) {
    ConsoleCapture cap;
    ASSERT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 1, 0, 10000, 0), 0);
    EXPECT_NE(cap.text().find(" rate=10000,burst=0\r\n"), std::string::npos);
    const npd_sim::Port *p = npd_sim::port(0);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->shaper_set);
    EXPECT_TRUE(shaper_is(p->shaper, 10000, 2673, 10000, 2673));
    uint32_t rate = 0, burst = 0;
    ASSERT_EQ(switch_vro40735_get_port_egress_ratelimit(0, 1, 0, &rate, &burst), 0);
    EXPECT_EQ(rate, 10000u);
    EXPECT_EQ(burst, 2673u);

    ASSERT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 33, 0, 50000, 700), 0);
    EXPECT_TRUE(shaper_is(npd_sim::port(52)->shaper, 50000, 700, 50000, 700));
}

TEST_F(QosTest, EgressRateZeroClears) {
    ASSERT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 2, 0, 10000, 0), 0);
    ASSERT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 2, 0, 0, 5000), 0);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_ClearPortShaper"), 1u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_SetPortShaper"), 1u);
    EXPECT_FALSE(npd_sim::port(1)->shaper_set);
}

TEST_F(QosTest, EgressRateErrors) {
    EXPECT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 17, 0, 10000, 0), -4);
    uint32_t rate = 0, burst = 0;
    EXPECT_EQ(switch_vro40735_get_port_egress_ratelimit(0, 17, 0, &rate, &burst), -4);
    EXPECT_EQ(switch_vro40735_get_port_egress_ratelimit(0, 1, 0, nullptr, &burst), -4);
    EXPECT_EQ(qos_calls(), 0u);

    npd_sim::fail_call("Npd_Api_Qos_SetPortShaper");
    EXPECT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 1, 0, 10000, 0), -1);
    npd_sim::fail_call("Npd_Api_Qos_ClearPortShaper");
    EXPECT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 1, 0, 0, 0), -1);
    npd_sim::fail_call("Npd_Api_Qos_GetPortShaper");
    rate = burst = 77;
    EXPECT_EQ(switch_vro40735_get_port_egress_ratelimit(0, 1, 0, &rate, &burst), -1);
    EXPECT_EQ(rate, 77u);
}

TEST_F(QosTest, EgressFailureLoggedAtLevelOne) {
    std::string logged;
    static std::string *sink;
    sink = &logged;
    qmdrv_switch_log_init([](const char *text) -> int32_t {
        *sink += text;
        return 0;
    });
    qmdrv_switch_log_set_level(1);
    npd_sim::fail_call("Npd_Api_Qos_SetPortShaper", 0x703);
    EXPECT_EQ(switch_vro40735_set_port_egress_ratelimit(0, 1, 0, 10000, 0), -1);
    EXPECT_NE(logged.find("call Npd_Api_Qos_SetPortShaper failed with errCode:0x703\n"), std::string::npos);
}

// ------------------------------------------------------------- trust mode

TEST_F(QosTest, TrustMode) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {0xFFFFFFFFu, 2}, {1, 1}};
    for (const auto &[mode, stored] : cases) {
        ASSERT_EQ(switch_vro40735_set_trust_mode(99, mode), 0);
        EXPECT_EQ(g_switch_trust_mode, stored);
        uint32_t out = 5;
        ASSERT_EQ(switch_vro40735_get_trust_mode(0, &out), 0);
        EXPECT_EQ(out, stored);
    }
    EXPECT_EQ(switch_vro40735_get_trust_mode(0, nullptr), -4);
}

// -------------------------------------------------------------- SQ shaper

TEST_F(QosTest, SqShaperPeakBurst) {
    switch_rate_t rate = {1000, 3000, 10000000, 999};
    ASSERT_EQ(switch_vro40735_set_sq_shaper(0, 1, 1, 0, &rate), 0);
    const auto &s = npd_sim::qos().subscriber_shaper.at(127); // ONU id 1 on port 1
    EXPECT_TRUE(shaper_is(s.shaper, 1000, 3000, 10000000, 627048));
    EXPECT_EQ(s.opt.opt[0], 0);
    EXPECT_EQ(s.opt.opt[1], 0);

    ASSERT_EQ(switch_vro40735_set_hqos_model(0, 1), 0);
    ASSERT_EQ(switch_vro40735_set_sq_shaper(0, 3, 6, 0, &rate), 0);
    EXPECT_EQ(npd_sim::qos().subscriber_shaper.count(256), 1u);
}

TEST_F(QosTest, SqShaperErrors) {
    switch_rate_t rate = {1, 2, 3, 4};
    EXPECT_NE(switch_vro40735_set_sq_shaper(0, 1, 0, 0, &rate), 0);
    EXPECT_NE(switch_vro40735_set_sq_shaper(0, 1, 129, 0, &rate), 0);
    EXPECT_NE(switch_vro40735_set_sq_shaper(0, 0, 1, 0, &rate), 0);
    EXPECT_NE(switch_vro40735_set_sq_shaper(0, 1, 1, 0, nullptr), 0);
    EXPECT_EQ(qos_calls(), 0u);
    npd_sim::fail_call("Npd_Api_Qos_SetSubscriberShaper");
    EXPECT_EQ(switch_vro40735_set_sq_shaper(0, 1, 2, 0, &rate), -1);
}

// ------------------------------------------------------------- ONU shaper

TEST_F(QosTest, OnuShaperProgramsMapShaperAndSubscriberMap) {
    ASSERT_EQ(switch_set_hqos_shaper_init(), 0);
    switch_rate_t dn = {111, 222, 10000, 444};
    ASSERT_EQ(switch_vro40735_set_onu_shaper(0, 3, 6, 2, 0, &dn), 0); // internal ONU 5
    const npd_sim::Qos &q = npd_sim::qos();
    EXPECT_EQ(q.onu_map.at(260), 2u);
    EXPECT_TRUE(shaper_is(q.onu_shaper.at(260).shaper, 10000, 2673, 10000, 2673));
    EXPECT_EQ(q.subscriber_map.at(260), 260u);
}

TEST_F(QosTest, OnuShaperLeavesEarlierStepsOnLaterFailure) {
    switch_rate_t dn = {0, 0, 10000, 0};
    npd_sim::fail_call("Npd_Api_Qos_SetSubscriberMap");
    ConsoleCapture cap;
    EXPECT_EQ(switch_vro40735_set_onu_shaper(0, 1, 1, 0, 0, &dn), -1);
    EXPECT_NE(cap.text().find(", ret = 2047\r\n"), std::string::npos);
    const npd_sim::Qos &q = npd_sim::qos();
    EXPECT_EQ(q.onu_map.at(127), 0u);
    EXPECT_EQ(q.onu_shaper.count(127), 1u);
    EXPECT_EQ(q.subscriber_map.count(127), 0u);

    npd_sim::reset();
    npd_sim::fail_call("Npd_Api_Qos_SetOnuShaper");
    EXPECT_EQ(switch_vro40735_set_onu_shaper(0, 1, 1, 0, 0, &dn), -1);
    EXPECT_EQ(npd_sim::qos().onu_map.count(127), 1u);
    EXPECT_EQ(npd_sim::qos().onu_shaper.count(127), 0u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_SetSubscriberMap"), 0u);

    npd_sim::reset();
    npd_sim::fail_call("Npd_Api_Qos_SetOnuMap");
    EXPECT_EQ(switch_vro40735_set_onu_shaper(0, 1, 1, 0, 0, &dn), -1);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_SetOnuShaper"), 0u);
}

TEST_F(QosTest, OnuShaperErrorsReleaseLock) {
    ASSERT_EQ(switch_set_hqos_shaper_init(), 0);
    switch_rate_t dn = {0, 0, 10000, 0};
    EXPECT_EQ(switch_vro40735_set_onu_shaper(0, 17, 1, 0, 0, &dn), -4);
    EXPECT_EQ(bep_sim::locks_held(), 0u);
    EXPECT_EQ(switch_vro40735_set_onu_shaper(0, 1, 0, 0, 0, &dn), -4);
    EXPECT_EQ(switch_vro40735_set_onu_shaper(0, 1, 1, 0, 0, nullptr), -4);
    EXPECT_EQ(qos_calls(),
              npd_sim::call_count("Npd_Api_Qos_SetCpuShaper") + npd_sim::call_count("Npd_Api_Qos_SetQueueInitDepth"));
    npd_sim::fail_call("Npd_Api_Qos_SetOnuMap");
    EXPECT_EQ(switch_vro40735_set_onu_shaper(0, 1, 1, 0, 0, &dn), -1);
    // The lock was released on every path.
    EXPECT_EQ(bep_sim::locks_held(), 0u);
}

TEST_F(QosTest, OnuShaperParameterTrace) {
    g_switch_debug_flags = SWITCH_DEBUG_PARAM;
    switch_rate_t dn = {1, 2, 3, 4};
    ConsoleCapture cap;
    ASSERT_EQ(switch_vro40735_set_onu_shaper(4, 2, 9, 0, 0, &dn), 0);
    const std::string t = cap.text();
    EXPECT_NE(t.find("]: volt_id = 4,port_no=2, onu_id= 9\n"), std::string::npos);
    EXPECT_NE(t.find("]: dn_rate->cbs= 2\n"), std::string::npos);
    EXPECT_NE(t.find("]: dn_rate->ebs= 4\n"), std::string::npos);
}

// ------------------------------------------------------ ONU queue rate

TEST_F(QosTest, OnuQueueRateRefusesBadInputBeforeProgramming) {
    switch_rate_t rate = {0, 0, 5000, 0};
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 1, 1, 8, &rate), -4);
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 1, 129, 0, &rate), -4);
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 17, 1, 0, &rate), -4);
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 0, 1, 0, &rate), -4);
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 1, 0, 0, &rate), -4);
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 1, 1, 0, nullptr), -4);
    EXPECT_EQ(qos_calls(), 0u);
}

TEST_F(QosTest, OnuQueueRateProgramsAndClears) {
    switch_rate_t rate = {0, 0, 10000, 0};
    ASSERT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 3, 6, 7, &rate), 0);
    const auto &m = npd_sim::qos().sq_queue_shaper;
    ASSERT_EQ(m.count(260u << 3 | 7u), 1u);
    EXPECT_TRUE(shaper_is(m.at(260u << 3 | 7u), 10000, 2673, 10000, 2673));
    rate.ebs = 900;
    ASSERT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 3, 6, 0, &rate), 0);
    EXPECT_TRUE(shaper_is(m.at(260u << 3), 10000, 900, 10000, 900));
    rate.pir = 0;
    ASSERT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 3, 6, 7, &rate), 0);
    EXPECT_EQ(m.count(260u << 3 | 7u), 0u);
    EXPECT_EQ(npd_sim::call_count("Npd_Api_Qos_ClearSQQueueShaper"), 1u);

    npd_sim::fail_call("Npd_Api_Qos_ClearSQQueueShaper");
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 3, 6, 0, &rate), -1);
    rate.pir = 1;
    npd_sim::fail_call("Npd_Api_Qos_SetSQQueueShaper");
    EXPECT_EQ(switch_vro40735_set_onu_queue_down_rate(0, 3, 6, 0, &rate), -1);
}

// ------------------------------------------------------------ priority map

TEST_F(QosTest, PriorityMapRoundTrip) {
    uint32_t map[8] = {7, 6, 5, 4, 3, 2, 1, 0x100};
    // A queue past the eighth is refused, not narrowed to another queue.
    ASSERT_EQ(switch_vro40735_port_vlan_priority_map_set(1, map), -4);
    EXPECT_EQ(qos_calls(), 0u);
    map[7] = 0;
    ASSERT_EQ(switch_vro40735_port_vlan_priority_map_set(1, map), 0);
    const auto &qm = npd_sim::qos().queue_map;
    ASSERT_EQ(qm.count(1u), 1u);
    const std::array<uint8_t, 8> want = {7, 6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(qm.at(1u), want);
    uint32_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(switch_vro40735_port_vlan_priority_map_get(1, out), 0);
    for (uint32_t i = 0; i < 8; i++)
        EXPECT_EQ(out[i], want[i]);
}

TEST_F(QosTest, PriorityMapNullAndFailures) {
    EXPECT_EQ(switch_vro40735_port_vlan_priority_map_set(1, nullptr), -4);
    EXPECT_EQ(switch_vro40735_port_vlan_priority_map_get(1, nullptr), -4);
    EXPECT_EQ(qos_calls(), 0u);
    uint32_t map[8] = {};
    npd_sim::fail_call("Npd_Api_Qos_SetQueueMap");
    EXPECT_EQ(switch_vro40735_port_vlan_priority_map_set(1, map), -1);
    npd_sim::fail_call("Npd_Api_Qos_GetQueueMap");
    std::memset(map, 0xEE, sizeof(map));
    EXPECT_EQ(switch_vro40735_port_vlan_priority_map_get(1, map), -1);
    EXPECT_EQ(map[0], 0xEEEEEEEEu);
}

} // namespace
