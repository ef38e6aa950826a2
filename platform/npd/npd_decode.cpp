/* Decoding of the driver records for the call trace. */
#include "npd_internal.h"

namespace npd_sim::detail {

namespace {
// The format attribute lets the compiler check every argument against the format string. It sits
// on a separate declaration because GCC does not take an attribute after the declarator of a
// definition.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
    // Longer text is cut to 511 characters, since vsnprintf stops at the buffer size and still
    // writes the terminating zero.
    char buf[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}
} // namespace

// A null pointer is spelled out because what %p prints for it differs between C libraries.
std::string d_ptr(const void *p) { return p ? fmt("%p", p) : std::string("NULL"); }

// Reads six bytes from m, so a non-null pointer must reach a whole MAC address. Bytes 0, 26, 43,
// 60, 77, 94 come out as 00:1a:2b:3c:4d:5e.
std::string d_mac(const uint8_t *m) {
    if (!m)
        return "NULL";
    return fmt("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
}

std::string d_bytes8(const uint8_t *b) {
    if (!b)
        return "NULL";
    return fmt("[%u,%u,%u,%u,%u,%u,%u,%u]", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

std::string d_gemmap(const npd_gemport_map_t *m) {
    if (!m)
        return "NULL";
    return fmt("{mng_port=%u tunnel=%u level=%u pair0=(%u,%u) pair1=(%u,%u)}", m->mng_port, m->tunnel, m->level,
               m->pair[0].pon_port, m->pair[0].tunnel, m->pair[1].pon_port, m->pair[1].tunnel);
}

std::string d_portmap(const npd_port_mapping_t *m) {
    if (!m)
        return "NULL";
    return fmt("{mng_port=%u tunnel=%u type=%u vlan1=%u vlan2=%u untag=%u range=%u/%u}", m->mng_port, m->tunnel,
               m->flow_type, m->vlan1, m->vlan2, m->untag, m->range_lo, m->range_hi);
}

// The API functions decode their arguments for the trace before they test them for null, so this
// decoder has to accept a null record itself. Unlike d_portmap it also prints valid, which
// Npd_Api_Flow_AddFlow requires to be 1.
std::string d_flowrec(const npd_flow_record_t *r) {
    if (!r)
        return "NULL";
    return fmt("{mng_port=%u tunnel=%u type=%u vlan1=%u vlan2=%u valid=%u untag=%u range=%u/%u}", r->mng_port,
               r->tunnel, r->flow_type, r->vlan1, r->vlan2, r->valid, r->untag, r->range_lo, r->range_hi);
}

std::string d_rule(const npd_vlan_oper_t *r) {
    if (!r)
        return "NULL";
    return fmt("{rm=%u add=%u vlan1=%u vlan2=%u}", r->rm_rule, r->add_rule, r->vlan1, r->vlan2);
}

std::string d_pri(const npd_pri_policy_t *p) {
    if (!p)
        return "NULL";
    return fmt("{pri=%u/%u/%u mode=%u src1=%u src2=%u}", p->pri[0], p->pri[1], p->pri[2], p->mode, p->src1, p->src2);
}

std::string d_car(const npd_car_t *c) {
    if (!c)
        return "NULL";
    return fmt("{cir=%u pir=%u cbs=%u ebs=%u}", c->cir, c->pir, c->cbs, c->ebs);
}

std::string d_capture(const npd_capture_t *c) {
    if (!c)
        return "NULL";
    return fmt("{ptype=%u dir=%u scope=%u vsvlan=0x%x action=%u}", c->ptype, c->direction, c->scope, c->vsvlan,
               c->action);
}

std::string d_mckey(const npd_mc_key_t *k) {
    if (!k)
        return "NULL";
    // The string returned by d_mac is a temporary that lives until the end of this full
    // expression, so its c_str() stays valid while fmt copies it.
    return fmt("{vsvlan=0x%x mac=%s}", k->vsvlan, d_mac(k->mac).c_str());
}

std::string d_shaper(const npd_shaper_t *s) {
    if (!s)
        return "NULL";
    return fmt("{cir=%u cbs=%u pir=%u pbs=%u}", s->cir, s->cbs, s->pir, s->pbs);
}

std::string d_send(const npd_send_param_t *p) {
    if (!p)
        return "NULL";
    return fmt("{mode=%u flowid=%u phy_port=%u tunnel=%u bc=%u}", p->mode, p->flowid, p->phy_port, p->tunnel,
               p->bc_tunnel);
}

// Prints the first four member slots whatever member_num says. With member_num=2, the last two
// values of members and en are simply what those slots hold.
std::string d_agg(const npd_agg_group_t *g) {
    if (!g)
        return "NULL";
    return fmt("{num=%u non_trunk=%u members=%u,%u,%u,%u en=%u,%u,%u,%u}", g->member_num, g->non_trunk,
               g->member[0].phy_port, g->member[1].phy_port, g->member[2].phy_port, g->member[3].phy_port,
               g->member_en[0], g->member_en[1], g->member_en[2], g->member_en[3]);
}

// Prints a selection of sizing fields on one line, with the same NULL convention as the other
// decoders.
std::string d_init(const npd_init_record_t *r) {
    if (!r)
        return "NULL";
    return fmt("{product=%u pon_ports=%u onu_per_pon=%u dev_num=%u uplink_mode=%u volt_num=%u}", r->product_type,
               r->pon_port_num, r->onu_per_pon, r->dev_num, r->uplink_mode, r->volt_num);
}

} // namespace npd_sim::detail
