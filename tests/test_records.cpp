// Byte layout of the records shared with the host process and the shell.
// Run on the 32-bit ARM build too, where the card's layout applies in full.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "host_shell.h"
#include "qmdrv_switch_types.h"

namespace {

struct Layout {
    // Printed when a row fails, since the two numbers alone would not tell which record moved. It
    // points at a string literal, so the row owns nothing.
    const char *what;
    size_t actual;
    // Kept as a plain number, not derived from another sizeof, so that a changed type cannot move
    // both sides of the comparison together.
    size_t stated;
};

#define OFF(rec, field, at)                                                                                            \
    Layout { #rec "." #field, offsetof(rec, field), at }
#define SIZE(rec, bytes)                                                                                               \
    Layout { "sizeof " #rec, sizeof(rec), bytes }

const Layout kLayouts[] = {
    SIZE(switch_rule_field, 16),
    OFF(switch_rule_field, src_mac, 0),
    OFF(switch_rule_field, dst_mac, 0),
    OFF(switch_rule_field, ctpid, 0),
    OFF(switch_rule_field, cvlan, 0),
    OFF(switch_rule_field, ccos, 0),
    OFF(switch_rule_field, stpid, 0),
    OFF(switch_rule_field, svlan, 0),
    OFF(switch_rule_field, scos, 0),
    OFF(switch_rule_field, eth_type, 0),
    OFF(switch_rule_field, protocol_type, 0),
    OFF(switch_rule_field, src_ip, 0),
    OFF(switch_rule_field, dst_ip, 0),
    OFF(switch_rule_field, dscp, 0),
    OFF(switch_rule_field, l4_srcport, 0),
    OFF(switch_rule_field, l4_dstport, 0),
    OFF(switch_rule_field, ttl, 0),
    OFF(switch_rule_field, ipv6_traffic_class, 0),
    OFF(switch_rule_field, ip_version, 0),
    OFF(switch_rule_field, ipv6_flowlabel, 0),
    OFF(switch_rule_field, ipv6_src, 0),
    OFF(switch_rule_field, ipv6_dst, 0),
    OFF(switch_rule_field, ipv6_src_prefix, 0),
    OFF(switch_rule_field, ipv6_dst_prefix, 0),
    OFF(switch_rule_field, ipv6_nextheader, 0),

    SIZE(switch_profile_t, 40),
    OFF(switch_profile_t, field_type, 0),
    OFF(switch_profile_t, field_value, 4),
    OFF(switch_profile_t, field_mask, 20),
    OFF(switch_profile_t, field_op, 36),

    SIZE(switch_rate_profile, 20),
    OFF(switch_rate_profile, flag, 0),
    OFF(switch_rate_profile, cir, 4),
    OFF(switch_rate_profile, cbs, 8),
    OFF(switch_rate_profile, pir, 12),
    OFF(switch_rate_profile, ebs, 16),

    SIZE(switch_vlan_xlate_action, 16),
    OFF(switch_vlan_xlate_action, tpid, 0),
    OFF(switch_vlan_xlate_action, new_tpid, 2),
    OFF(switch_vlan_xlate_action, vid, 4),
    OFF(switch_vlan_xlate_action, new_vid, 6),
    OFF(switch_vlan_xlate_action, cos, 8),
    OFF(switch_vlan_xlate_action, new_cos, 9),
    OFF(switch_vlan_xlate_action, rsv, 10),
    OFF(switch_vlan_xlate_action, vlan_cmd, 12),

    SIZE(switch_ul_tunnel_list, 292),
    OFF(switch_ul_tunnel_list, rsv, 0),
    OFF(switch_ul_tunnel_list, ul_tunnel_num, 2),
    OFF(switch_ul_tunnel_list, ul_tunnel_id, 4),

    SIZE(switch_vlan_xlate_profile, 42744),
    OFF(switch_vlan_xlate_profile, vlan_action_flag, 0),
    OFF(switch_vlan_xlate_profile, vlan_tunnel_num, 4),
    OFF(switch_vlan_xlate_profile, vlan_tunnel_id, 6),
    OFF(switch_vlan_xlate_profile, ul_tunnel_list_num, 294),
    OFF(switch_vlan_xlate_profile, ul_tunnel_list, 296),
    OFF(switch_vlan_xlate_profile, vlan_action_num, 42344),
    OFF(switch_vlan_xlate_profile, up_clauses_num, 42346),
    OFF(switch_vlan_xlate_profile, dn_clauses_num, 42348),
    OFF(switch_vlan_xlate_profile, rsv, 42350),
    OFF(switch_vlan_xlate_profile, up_clauses, 42352),
    OFF(switch_vlan_xlate_profile, dn_clauses, 42512),
    OFF(switch_vlan_xlate_profile, up_rate, 42672),
    OFF(switch_vlan_xlate_profile, dn_rate, 42692),
    OFF(switch_vlan_xlate_profile, vlan_action, 42712),

    SIZE(onu_vlan_service, 44),
    OFF(onu_vlan_service, onu_id, 0),
    OFF(onu_vlan_service, onu_service_num, 2),
    OFF(onu_vlan_service, up_rate, 4),
    OFF(onu_vlan_service, dn_rate, 24),
    OFF(onu_vlan_service, services, 44),

    SIZE(vlan_info, 6),
    OFF(vlan_info, tpid, 0),
    OFF(vlan_info, cos, 2),
    OFF(vlan_info, vid, 4),

    SIZE(switch_transparent_elem, 24),
    OFF(switch_transparent_elem, veip_index, 0),
    OFF(switch_transparent_elem, in_cvlan, 2),
    OFF(switch_transparent_elem, in_svlan, 8),
    OFF(switch_transparent_elem, tunnel_id, 14),
    OFF(switch_transparent_elem, ip_type, 16),
    OFF(switch_transparent_elem, ip_spoof_en, 20),
    Layout{"switch_transparent_elem.in_cvlan.vid",
           offsetof(switch_transparent_elem, in_cvlan) + offsetof(vlan_info, vid), 6},
    Layout{"switch_transparent_elem.in_svlan.vid",
           offsetof(switch_transparent_elem, in_svlan) + offsetof(vlan_info, vid), 12},

    SIZE(switch_private_service, 4),
    OFF(switch_private_service, vlan_id, 0),
    OFF(switch_private_service, tunnel_id, 2),

    SIZE(switch_fdb_entry_t, 24),
    OFF(switch_fdb_entry_t, vid, 0),
    OFF(switch_fdb_entry_t, mac, 2),
    OFF(switch_fdb_entry_t, port_type, 8),
    OFF(switch_fdb_entry_t, port_no, 10),
    OFF(switch_fdb_entry_t, flowid, 12),
    OFF(switch_fdb_entry_t, flag, 14),
    OFF(switch_fdb_entry_t, tunnel_id, 16),
    OFF(switch_fdb_entry_t, o_cvlan, 20),
    OFF(switch_fdb_entry_t, o_svlan, 22),

    SIZE(switch_mc_entry_t, 144),
    OFF(switch_mc_entry_t, vid, 0),
    OFF(switch_mc_entry_t, mac, 2),
    OFF(switch_mc_entry_t, rsv, 8),

    SIZE(switch_scvlan_t, 4),
    OFF(switch_scvlan_t, svlan, 0),
    OFF(switch_scvlan_t, cvlan, 2),

    SIZE(ip_addr_detail, 32),
    OFF(ip_addr_detail, ip_type, 0),
    OFF(ip_addr_detail, ipv4_addr, 4),
    OFF(ip_addr_detail, ipv4_mask_len, 8),
    OFF(ip_addr_detail, ipv6_addr, 12),
    OFF(ip_addr_detail, ipv6_prefix_len, 28),

    SIZE(switch_rate_t, 16),
    OFF(switch_rate_t, cir, 0),
    OFF(switch_rate_t, cbs, 4),
    OFF(switch_rate_t, pir, 8),
    OFF(switch_rate_t, ebs, 12),

    SIZE(switch_onu_statis_t, 280),
    Layout{"switch_onu_statis_t.counter[SWITCH_STATIS_TX_DROPPED]",
           offsetof(switch_onu_statis_t, counter) + SWITCH_STATIS_TX_DROPPED * sizeof(uint64_t), 272},

    SIZE(switch_acl_action, 24),
    OFF(switch_acl_action, type, 0),
    OFF(switch_acl_action, flags, 4),
    OFF(switch_acl_action, param, 8),

    SIZE(acl_rule, 516),
    OFF(acl_rule, clause_num, 0),
    OFF(acl_rule, action_num, 1),
    OFF(acl_rule, clauses, 4),
    OFF(acl_rule, actions, 324),

    SIZE(in_port_info, 8),
    OFF(in_port_info, port_type, 0),
    OFF(in_port_info, port, 4),

    OFF(tx_info, mode, 0),
    OFF(tx_info, dest_kind, 4),
    OFF(tx_info, port_no, 8),
    OFF(tx_info, vlan, 12),
    OFF(tx_info, rsv1, 14),

    SIZE(switch_manage_mode_t, 12),
    OFF(switch_manage_mode_t, mode, 0),
    OFF(switch_manage_mode_t, word1, 4),
    OFF(switch_manage_mode_t, word2, 8),

    SIZE(switch_pktsuppress_t, 8),
    OFF(switch_pktsuppress_t, enable, 0),
    OFF(switch_pktsuppress_t, pps, 4),

    SIZE(switch_port_capability_t, 8),
    OFF(switch_port_capability_t, type, 0),
    OFF(switch_port_capability_t, value, 4),
};

// Records holding pointers: their card layout applies on 32-bit builds only.
const Layout kCardLayouts[] = {
    SIZE(tx_info, 164),           OFF(tx_info, pkt, 148),       OFF(tx_info, length, 152),
    OFF(tx_info, tunnel_id, 156), OFF(tx_info, down_type, 160),

    SIZE(cmd_element, 48),        OFF(cmd_element, string, 0),  OFF(cmd_element, func, 4),
    OFF(cmd_element, doc, 8),     OFF(cmd_element, shell, 12),  OFF(cmd_element, name, 44),
};

#undef OFF
#undef SIZE

TEST(Records, LayoutMatchesInterface) {
    // EXPECT lets the loop go on after a mismatch, so one run lists every row that moved. When an
    // early field grows, the first failing row of that record usually shows where the shift began.
    for (const Layout &l : kLayouts)
        EXPECT_EQ(l.actual, l.stated) << l.what;
}

TEST(Records, CardLayoutOfRecordsWithPointers) {
    // With 8-byte pointers the second pointer of cmd_element could not sit at 4, so these rows
    // would fail without any real fault. GTEST_SKIP leaves the test body at once and reports the
    // test as skipped, not passed. The table is still compiled on 64-bit, so a renamed field
    // breaks the build there too.
    if (sizeof(void *) != 4)
        GTEST_SKIP() << "pointer records keep their natural layout on 64-bit hosts";
    for (const Layout &l : kCardLayouts)
        EXPECT_EQ(l.actual, l.stated) << l.what;
}

// Contiguous services follow the header without gaps: service n at 44 + n * 42744.
TEST(Records, OnuVlanServicesAreContiguous) {
    // Room for the 44-byte header and three services, 128276 bytes, kept static to stay off the
    // stack. A byte array alone promises no alignment, hence the alignas for the cast below. The
    // service size is taken from sizeof, so the buffer grows with the type while the expected
    // offsets do not.
    alignas(onu_vlan_service) static unsigned char block[44 + 3 * sizeof(switch_vlan_xlate_profile)];
    // The block is only used for address arithmetic; no service is read or written through this
    // pointer, so its contents do not matter.
    auto *req = reinterpret_cast<onu_vlan_service *>(block);
    // Index 0 checks that the services start right after the header, and the later ones check the
    // stride: n = 2 must land at 44 + 85488 = 85532. The cast gives the expected value the signed
    // type of a pointer difference.
    for (size_t n = 0; n < 3; ++n)
        EXPECT_EQ(reinterpret_cast<unsigned char *>(&req->services[n]) - block,
                  static_cast<std::ptrdiff_t>(44 + n * 42744));
}

} // namespace
