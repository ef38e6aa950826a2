/*
 * Multicast groups, members and flooding (internal).
 *
 * Locks (their order: switch_common.h): g_switch_mc_op_lock, then
 * g_switch_mc_chip_op_lock, then the VS VLAN lock (inside
 * switch_vro_add_vsvlan / switch_vro_del_vsvlan).  g_switch_mc_stats_lock is
 * taken with g_switch_mc_op_lock held and the chip lock released.  The group and member search / alloc / free operations take
 * no lock: their callers hold g_switch_mc_op_lock.  The flood operations hold
 * g_switch_vlan_op_lock and no multicast lock.
 */
#ifndef VRO_MC_H
#define VRO_MC_H

#include <stddef.h>
#include <stdint.h>

#include "bep_os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SWITCH_MC_GROUP_NUM 4094u         /* group records 0-4093 */
#define SWITCH_MC_MEMBER_NUM 16u          /* members per group */
#define SWITCH_MC_FLOW_BASE 16367u        /* multicast flow of PON port p: base + p (16368-16383) */
#define SWITCH_MC_SUBIDX_BASE 2047u       /* multicast sub-index of PON port p: base + p (2048-2063) */
#define SWITCH_MC_GEM_PORT 4095u          /* multicast GEM port of every PON port */
#define SWITCH_MC_FLOOD_FLOW_BASE 16352u  /* flood flow of PON port p: base + p - 1 (16352-16367) */
#define SWITCH_MC_FLOOD_SUBIDX_BASE 2048u /* flood sub-index of PON port p: base + p - 1 */
#define SWITCH_MC_FLOOD_ONU 255u          /* ONU of the flood flow descriptor */
#define SWITCH_MC_FLOOD_OFF 2u            /* flood mode: drop unknown multicast (normal mode) */
#define SWITCH_MC_HW_MEMBER_MAX 32u       /* members read back by the status check */
#define SWITCH_MC_NPD_NOT_FOUND 0x701u    /* group delete of an absent group: success */

/* One member: logical PON port and its multicast GEM port (8 bytes). */
typedef struct switch_mc_member {
    uint16_t port_no;   /* 0: 1-16 */
    uint16_t rsv;       /* 2 */
    uint32_t tunnel_id; /* 4 */
} switch_mc_member;

/* One group record (144 bytes), all zero when free. */
typedef struct switch_mc_group {
    uint8_t used;                                  /* 0: 1 in use */
    uint8_t member_count;                          /* 1: 0-16 */
    uint16_t vlan;                                 /* 2 */
    uint32_t volt;                                 /* 4: 0-7 */
    uint8_t mac[6];                                /* 8: group MAC, network order */
    uint8_t rsv[2];                                /* 14 */
    switch_mc_member member[SWITCH_MC_MEMBER_NUM]; /* 16: entries 0 to count - 1, packed */
} switch_mc_group;

/* Guards g_vro_multicast_group: read and write the records through the
 * functions below only (they keep the look-up index beside the table). */
extern switch_mc_group g_vro_multicast_group[SWITCH_MC_GROUP_NUM];
extern bep_sem_t g_switch_mc_op_lock;
extern bep_sem_t g_switch_mc_chip_op_lock;
extern bep_sem_t g_switch_mc_stats_lock;
/* Flood modes: 2 off, any other value on. */
extern uint32_t g_switch_mc_flood_enable;
extern uint32_t g_switch_mc_flood_pon_enable[16];
/* Root (NNI) statistics registrations held, under g_switch_mc_stats_lock. */
extern int32_t g_switch_mc_stats_root_count;

/* Start-up: locks, table, each PON port's multicast flow; 0, -1 or -4. */
int32_t switch_vro40735_multicast_group_init(void);

/* Multicast flow of a PON port (1-16): 16367 + port; 0, or -4 for another
 * port or a null out.  The tunnel is not used. */
int32_t switch_vro40735_get_mc_flowid(uint16_t port_no, uint32_t tunnel_id, uint16_t *flowid);
/* The inverse: flows 16368-16383 give port flowid - 16367 and GEM 4095 (0);
 * any other flow below 16384 -1; null pointers or a flow of 16384 or more -4. */
int32_t switch_vro40735_get_mc_port_by_flowid(uint32_t flowid, uint16_t *port_no, uint32_t *gemport);

/* Group records, (volt, mac, vlan) with mac pointing at 6 bytes.  Search: 0
 * with the lowest matching index, -7 none.  Alloc: 0, -6 full, -1 (processor
 * failure), -4 null MAC; without an index pointer the group is only created
 * in the processor.  Free: 0, -1; -4 null MAC. */
int32_t switch_vro40735_multicast_group_search(uint32_t volt, const uint8_t *mac, uint16_t vlan, uint32_t *index);
int32_t switch_vro40735_multicast_group_alloc(uint32_t volt, const uint8_t *mac, uint16_t vlan, uint32_t *index);
int32_t switch_vro40735_multicast_group_free(uint32_t volt, const uint8_t *mac, uint16_t vlan, uint32_t *index);
/* Processor side only (with the group's VS VLAN); 0 or -1 (-4 null MAC). */
int32_t switch_vro40735_multicast_group_add(uint32_t volt, uint16_t vlan, const uint8_t *mac);
int32_t switch_vro40735_multicast_group_del(uint32_t volt, uint16_t vlan, const uint8_t *mac);

/* Member records of a group.  Search: 0 with the member's index, -7 none,
 * -1 bad or free group.  Alloc: 0 with the new member's index, -4, -1, -6
 * (full).  Free (member holds the index to release): 0, -4, -1. */
int32_t switch_vro40735_multicast_member_search(uint32_t group, uint16_t port_no, uint32_t tunnel_id, uint32_t *member);
int32_t switch_vro40735_multicast_member_alloc(uint32_t group, uint16_t port_no, uint32_t tunnel_id, uint32_t *member);
int32_t switch_vro40735_multicast_member_free(uint32_t group, uint16_t port_no, uint32_t tunnel_id, uint32_t *member);
/* Processor side only; 0 or -1 (-4 null MAC). */
int32_t switch_vro40735_multicast_member_add(uint32_t volt, uint16_t vlan, const uint8_t *mac, uint32_t flowid);
int32_t switch_vro40735_multicast_member_del(uint32_t volt, uint16_t vlan, const uint8_t *mac, uint32_t flowid);

/* Dumps and the consistency check against the processor; all return 0. */
int32_t switch_vro40735_multicast_group_dump(uint32_t group);
int32_t switch_vro40735_multicast_member_dump(uint32_t group);
int32_t switch_vro40735_check_status_multicast_group(void);
int32_t switch_vro40735_check_status_multicast_member(uint32_t group);
int32_t switch_vro40735_dump_port_from_multicast_group(void);

/* Flood of unknown multicast to one PON port (1-16, else -4) by VLAN
 * (1-4095, else -4); onu_type is not used.  0 otherwise. */
int32_t switch_vro40735_set_mcflood_to_port_by_vlan(uint32_t unit, uint32_t mode, uint16_t vlan, uint16_t port_no,
                                                    uint32_t onu_type, uint32_t tunnel_id);
/* Unknown-multicast policy of a VS VLAN; enable non-zero counts as 1.  0 or -1. */
int32_t switch_vro40735_set_unknown_multicast_flood(uint16_t vs_vlan, uint16_t enable);

/*
 * Statistics registrations (switch_vro40735_multicast_set_stat_on_mcast_enable
 * and _get_stat_on_mcast, qmdrv_switch_impl.h).  Only the root registration
 * of a group is kept: port_no an uplink (logical 33 or 34) names it, a PON
 * port (1-16) is accepted and not recorded, kind is not used.  The group must
 * exist (-7 otherwise).  The get writes one byte at out: 1 registered, 0 not.
 */

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define SWITCH_MC_ASSERT_(c, m) static_assert(c, m)
#else
#define SWITCH_MC_ASSERT_(c, m) _Static_assert(c, m)
#endif
SWITCH_MC_ASSERT_(sizeof(switch_mc_member) == 8 && offsetof(switch_mc_member, tunnel_id) == 4, "member layout");
SWITCH_MC_ASSERT_(sizeof(switch_mc_group) == 144 && offsetof(switch_mc_group, vlan) == 2 &&
                      offsetof(switch_mc_group, volt) == 4 && offsetof(switch_mc_group, mac) == 8 &&
                      offsetof(switch_mc_group, member) == 16,
                  "group record layout");
#undef SWITCH_MC_ASSERT_

#endif /* VRO_MC_H */
