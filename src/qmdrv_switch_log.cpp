/*
 * Levelled log with the host's print hook, the debug flags that guard the
 * console traces, the print callbacks of the network-processor driver and
 * the dumps of the service descriptors.
 */
#include "qmdrv_switch_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host_shell.h"
#include "switch_common.h"

extern "C" {

// Starts at SWITCH_LOG_NONE, so qmdrv_switch_log shows nothing until a level is set. Any task may
// read or change it, hence the atomic access throughout. Relaxed order is enough because no other
// data is published through it.
uint32_t g_switch_log_level = SWITCH_LOG_NONE;
// While this is null, texts go to the console.
switch_print_hook_t g_func_switch_print = nullptr;
// Independent of the log level: changing one has no effect on the other. At start just the error
// traces are on.
uint32_t g_switch_debug_flags = SWITCH_DEBUG_ERROR;

const char *const switch_debug_names[SWITCH_DEBUG_FLAG_NUM] = {
    "error", "warn",    "rx",     "tx", "param", "port", "mac",      "upbak",
    "task",  "verbose", "l2move", "mc", "acl",   "vlan", "softvlan", "sdkerror",
};

int32_t qmdrv_switch_log_init(switch_print_hook_t hook) {
    // A null hook is refused and the present one stays, so a hook can be replaced through this
    // call but not removed.
    if (hook == nullptr)
        return -1;
    // The release store pairs with the acquire load in qmdrv_switch_log: whatever the host
    // prepared before registering is visible to a task that then calls the hook.
    __atomic_store_n(&g_func_switch_print, hook, __ATOMIC_RELEASE);
    return 0;
}

int32_t qmdrv_switch_log_set_level(uint32_t level) {
    // SWITCH_LOG_INFO is the highest level accepted. A larger value leaves the current level as it
    // was.
    if (level > SWITCH_LOG_INFO)
        return -1;
    __atomic_store_n(&g_switch_log_level, level, __ATOMIC_RELAXED);
    return 0;
}

int32_t qmdrv_switch_log_get_level(uint32_t *level) {
    if (level == nullptr)
        return -1;
    *level = __atomic_load_n(&g_switch_log_level, __ATOMIC_RELAXED);
    return 0;
}

int32_t qmdrv_switch_log(uint32_t level, const char *format, ...) {
    /* Level 0 means no log at all, so a text at level 0 is never shown. */
    if (level == SWITCH_LOG_NONE || level > __atomic_load_n(&g_switch_log_level, __ATOMIC_RELAXED))
        return static_cast<int32_t>(level);
    if (format == nullptr)
        return -1;
    if (switch_console_is_quiet())
        return 0;
    char text[SWITCH_LOG_BUF_SIZE];
    va_list ap;
    va_start(ap, format);
    int len = std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    /* A text that does not fit is dropped whole rather than cut. */
    if (len < 1 || len >= static_cast<int>(sizeof text))
        return -1;
    switch_print_hook_t hook = __atomic_load_n(&g_func_switch_print, __ATOMIC_ACQUIRE);
    if (hook != nullptr)
        return hook(text);
    return switch_console("%s\n", text);
}

// The change is one atomic step, so two tasks switching different flags do not undo each other.
// With 0x41 set, switching 0x40 off leaves 0x01. Flags of 0 change nothing, which makes the 0
// returned for an unknown name harmless here.
void switch_debug_control(uint32_t flags, uint32_t on) {
    if (on != 0)
        __atomic_fetch_or(&g_switch_debug_flags, flags, __ATOMIC_RELAXED);
    else
        __atomic_fetch_and(&g_switch_debug_flags, ~flags, __ATOMIC_RELAXED);
}

// The match is exact and case-sensitive, and gives a single bit. Null, empty and unknown names all
// give 0.
uint32_t switch_debug_name_to_flags(const char *name) {
    if (name == nullptr || name[0] == '\0')
        return 0;
    for (uint32_t i = 0; i < SWITCH_DEBUG_FLAG_NUM; ++i) {
        if (std::strcmp(switch_debug_names[i], name) == 0)
            return 1u << i;
    }
    return 0;
}

void switch_debug_show(void *session) {
    /* 16 names of at most 8 characters, a blank each, and the line end. */
    char line[SWITCH_DEBUG_FLAG_NUM * 10 + 3];
    size_t used = 0;
    // One snapshot serves the whole loop, so the line shows a set of flags that existed at one
    // moment even if another task changes them meanwhile.
    const uint32_t flags = __atomic_load_n(&g_switch_debug_flags, __ATOMIC_RELAXED);
    for (uint32_t i = 0; i < SWITCH_DEBUG_FLAG_NUM; ++i) {
        if ((flags & (1u << i)) == 0)
            continue;
        int n = std::snprintf(line + used, sizeof line - used, "%s ", switch_debug_names[i]);
        // snprintf returns the wanted length, not the written one, so the step is capped to keep
        // used at or below the last byte. Without the cap, the size minus used could wrap to a
        // huge value on the next round. All sixteen names with their blanks take 88 characters.
        if (n > 0)
            used += static_cast<size_t>(n) < sizeof line - used ? static_cast<size_t>(n) : sizeof line - used - 1;
    }
    // With no flag set, this line end is the whole output. A non-null session must point to a
    // struct vty, since it is cast without a check.
    std::snprintf(line + used, sizeof line - used, "\r\n");
    if (session != nullptr)
        vty_out(static_cast<struct vty *>(session), "%s", line);
    else
        switch_console("%s", line);
}

/* ------------------------------------------------- driver print callbacks */

#define SWITCH_SDK_FILE(f) ((f) != nullptr ? (f) : "")

// Shown from level SWITCH_LOG_WARN upwards. A null file name is replaced by an empty text because
// passing null to %s is undefined. The path counts towards SWITCH_LOG_BUF_SIZE, so a very long one
// makes the whole report vanish. The digit in the names of the first four callbacks is the number
// of values printed, ret included.
void switch_sdk_print1(const char *file, uint32_t line, uint32_t ret) {
    qmdrv_switch_log(SWITCH_LOG_WARN, "\r\n[File]:%s \r\n[Line]:%d \r\n[Ret]:0x%08x \r\n", SWITCH_SDK_FILE(file),
                     static_cast<int>(line), ret);
}

void switch_sdk_print2(const char *file, uint32_t line, uint32_t ret, uint32_t u2) {
    qmdrv_switch_log(SWITCH_LOG_WARN, "\r\n[File]:%s \r\n[Line]:%d \r\n[Ret]:0x%08x [ulong2]:0x%08x \r\n",
                     SWITCH_SDK_FILE(file), static_cast<int>(line), ret, u2);
}

void switch_sdk_print3(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3) {
    qmdrv_switch_log(SWITCH_LOG_WARN,
                     "\r\n[File]:%s \r\n[Line]:%d \r\n[Ret]:0x%08x [ulong2]:0x%08x [ulong3]:0x%08x \r\n",
                     SWITCH_SDK_FILE(file), static_cast<int>(line), ret, u2, u3);
}

void switch_sdk_print4(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4) {
    qmdrv_switch_log(SWITCH_LOG_WARN,
                     "\r\n[File]:%s \r\n[Line]:%d \r\n[Ret]:0x%08x [ulong2]:0x%08x  [ulong3]:0x%08x  "
                     "[ulong4]:0x%08x \r\n",
                     SWITCH_SDK_FILE(file), static_cast<int>(line), ret, u2, u3, u4);
}

// The digit does not count the values here: ret and u2 to u9 make nine.
void switch_sdk_print5(const char *file, uint32_t line, uint32_t ret, uint32_t u2, uint32_t u3, uint32_t u4,
                       uint32_t u5, uint32_t u6, uint32_t u7, uint32_t u8, uint32_t u9) {
    qmdrv_switch_log(SWITCH_LOG_WARN,
                     "\r\n[File]:%s \r\n[Line]:%d \r\n[Ret]:0x%08x [ulong2]        :0x%08x  [ulong3]:0x%08x  "
                     "[ulong4]:0x%08x [ulong5]:0x%08x  [ulong6]        :0x%08x  [ulong7]:0x%08x  "
                     "[ulong8]:0x%08x  [ulong9]:0x%08x \r\n",
                     SWITCH_SDK_FILE(file), static_cast<int>(line), ret, u2, u3, u4, u5, u6, u7, u8, u9);
}

#undef SWITCH_SDK_FILE

/* ------------------------------------------------------- descriptor dumps */

/* Bytes in wire order read as one big-endian number, so an address prints as written. */
uint32_t switch_log_be32(const uint8_t *b) {
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 as a
    // signed int would overflow. Reading byte by byte works at any alignment and on either host
    // byte order: 00 11 22 33 gives 0x00112233.
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

uint32_t switch_log_be16(const uint8_t *b) { return (static_cast<uint32_t>(b[0]) << 8) | b[1]; }

// Lets a dump return before it formats anything. The log function tests the level again for each
// text, so lowering the level during a dump cuts the rest off.
int switch_log_info_on(void) { return __atomic_load_n(&g_switch_log_level, __ATOMIC_RELAXED) >= SWITCH_LOG_INFO; }

void qmdrv_switch_rule_field_log(uint32_t field_type, const switch_rule_field *value) {
    if (value == nullptr || !switch_log_info_on())
        return;
    const switch_rule_field &v = *value;
    const uint32_t level = SWITCH_LOG_INFO;
    switch (field_type) {
    case SWITCH_FIELD_SRC_MAC:
        qmdrv_switch_log(level, "switch_rule_field->src_mac = 0x%8.8x%4.4x\r\n", switch_log_be32(v.src_mac),
                         switch_log_be16(v.src_mac + 4));
        break;
    case SWITCH_FIELD_DST_MAC:
        qmdrv_switch_log(level, "switch_rule_field->dst_mac = 0x%8.8x%4.4x\r\n", switch_log_be32(v.dst_mac),
                         switch_log_be16(v.dst_mac + 4));
        break;
    case SWITCH_FIELD_CTPID:
        qmdrv_switch_log(level, "switch_rule_field->ctpid = %d\r\n", v.ctpid);
        break;
    case SWITCH_FIELD_CVLAN:
        qmdrv_switch_log(level, "switch_rule_field->cvlan = %d\r\n", v.cvlan);
        break;
    case SWITCH_FIELD_CCOS:
        qmdrv_switch_log(level, "switch_rule_field->ccos = %d\r\n", v.ccos);
        break;
    case SWITCH_FIELD_STPID:
        qmdrv_switch_log(level, "switch_rule_field->stpid = %d\r\n", v.stpid);
        break;
    case SWITCH_FIELD_SVLAN:
        qmdrv_switch_log(level, "switch_rule_field->svlan = %d\r\n", v.svlan);
        break;
    case SWITCH_FIELD_SCOS:
        qmdrv_switch_log(level, "switch_rule_field->scos = %d\r\n", v.scos);
        break;
    case SWITCH_FIELD_ETH_TYPE:
        qmdrv_switch_log(level, "switch_rule_field->eth_type = %d\r\n", v.eth_type);
        break;
    case SWITCH_FIELD_PROTOCOL_TYPE:
        qmdrv_switch_log(level, "switch_rule_field->protocol_type = %d\r\n", v.protocol_type);
        break;
    case SWITCH_FIELD_SRC_IP:
        qmdrv_switch_log(level, "switch_rule_field->src_ip = %u\r\n", v.src_ip);
        break;
    case SWITCH_FIELD_DST_IP:
        qmdrv_switch_log(level, "switch_rule_field->dst_ip = %u\r\n", v.dst_ip);
        break;
    case SWITCH_FIELD_DSCP:
        qmdrv_switch_log(level, "switch_rule_field->dscp = %d\r\n", v.dscp);
        break;
    case SWITCH_FIELD_L4_SRCPORT:
        qmdrv_switch_log(level, "switch_rule_field->l4_srcport = %d\r\n", v.l4_srcport);
        break;
    case SWITCH_FIELD_L4_DSTPORT:
        qmdrv_switch_log(level, "switch_rule_field->l4_dstport = %d\r\n", v.l4_dstport);
        break;
    case SWITCH_FIELD_TTL:
        qmdrv_switch_log(level, "switch_rule_field->ttl = %d\r\n", v.ttl);
        break;
    case SWITCH_FIELD_IPV6_TRAFFIC_CLASS:
        qmdrv_switch_log(level, "switch_rule_field->ipv6_traffic_class = %d\r\n", v.ipv6_traffic_class);
        break;
    case SWITCH_FIELD_IP_VERSION:
        qmdrv_switch_log(level, "switch_rule_field->ip_version = %d\r\n", v.ip_version);
        break;
    case SWITCH_FIELD_IPV6_FLOWLABEL:
        qmdrv_switch_log(level, "switch_rule_field->ipv6_flowlabel = %u\r\n", v.ipv6_flowlabel);
        break;
    case SWITCH_FIELD_IPV6_SRC:
        qmdrv_switch_log(level, "switch_rule_field->ipv6_src = 0x%8.8x %8.8x %8.8x %8.8x\r\n",
                         switch_log_be32(v.ipv6_src), switch_log_be32(v.ipv6_src + 4), switch_log_be32(v.ipv6_src + 8),
                         switch_log_be32(v.ipv6_src + 12));
        break;
    case SWITCH_FIELD_IPV6_DST:
        qmdrv_switch_log(level, "switch_rule_field->ipv6_dst = 0x%8.8x %8.8x %8.8x %8.8x\r\n",
                         switch_log_be32(v.ipv6_dst), switch_log_be32(v.ipv6_dst + 4), switch_log_be32(v.ipv6_dst + 8),
                         switch_log_be32(v.ipv6_dst + 12));
        break;
    case SWITCH_FIELD_IPV6_SRC_PREFIX:
        qmdrv_switch_log(level, "switch_rule_field->ipv6_src_prefix = %d\r\n", v.ipv6_src_prefix);
        break;
    case SWITCH_FIELD_IPV6_DST_PREFIX:
        qmdrv_switch_log(level, "switch_rule_field->ipv6_dst_prefix = %d\r\n", v.ipv6_dst_prefix);
        break;
    case SWITCH_FIELD_IPV6_NEXTHEADER:
        qmdrv_switch_log(level, "switch_rule_field->ipv6_nextheader = %d\r\n", v.ipv6_nextheader);
        break;
    default:
        break;
    }
}

void qmdrv_switch_rate_profile_log(const switch_rate_profile *rate) {
    if (rate == nullptr || !switch_log_info_on())
        return;
    qmdrv_switch_log(SWITCH_LOG_INFO, "RATE FLAG [0x%8.8x]\r\n", rate->flag);
    // The four rates are printed just when the enable bit is set. The raw flag word above is
    // printed either way, so other bits remain visible for a disabled rate.
    if (rate->flag & SWITCH_RATE_ENABLE)
        qmdrv_switch_log(SWITCH_LOG_INFO, "    RATE - ENABLE [cir=%u cbs=%u pir=%u ebs=%u] \r\n", rate->cir, rate->cbs,
                         rate->pir, rate->ebs);
    else
        qmdrv_switch_log(SWITCH_LOG_INFO, "    RATE - DISABLE \r\n");
}

// Reads count records without a limit of its own, so the caller has to bound the count by its
// array.
void qmdrv_switch_profile_log(const switch_profile_t *clauses, uint32_t count) {
    if (clauses == nullptr || !switch_log_info_on())
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const switch_profile_t &c = clauses[i];
        const int n = static_cast<int>(i);
        qmdrv_switch_log(SWITCH_LOG_INFO, "switch_profile_t[%d].field_type = %d \r\n", n,
                         static_cast<int>(c.field_type));
        qmdrv_switch_log(SWITCH_LOG_INFO, "switch_profile_t[%d].field_op = %d \r\n", n, static_cast<int>(c.field_op));
        qmdrv_switch_log(SWITCH_LOG_INFO, "switch_profile_t[%d].CLAUSES DATA:\r\n", n);
        // Data and mask are both decoded by the clause's field_type, so the two lines show the
        // same member and can be compared directly.
        qmdrv_switch_rule_field_log(c.field_type, &c.field_value);
        qmdrv_switch_log(SWITCH_LOG_INFO, "switch_profile_t[%d].CLAUSES MASK:\r\n", n);
        qmdrv_switch_rule_field_log(c.field_type, &c.field_mask);
    }
}

void qmdrv_switch_vlan_xlate_action_log(const switch_vlan_xlate_action *actions, uint32_t count) {
    if (actions == nullptr || !switch_log_info_on())
        return;
    for (uint32_t i = 0; i < count; ++i) {
        const switch_vlan_xlate_action &a = actions[i];
        qmdrv_switch_log(
            SWITCH_LOG_INFO, "    [%d] TPID:0x%4.4x (VID:%d,COS:%d) [OP:%d] N_TPID:0x%4.4x (N_VID:%d,N_COS:%d)\r\n",
            static_cast<int>(i), a.tpid, a.vid, a.cos, static_cast<int>(a.vlan_cmd), a.new_tpid, a.new_vid, a.new_cos);
    }
}

/* Counts of a host record, bounded by the arrays they describe. */
uint32_t switch_log_bound(uint32_t count, uint32_t size) { return count < size ? count : size; }

void qmdrv_switch_vlan_xlate_profile_log(const switch_vlan_xlate_profile *services, uint32_t count) {
    if (services == nullptr || !switch_log_info_on())
        return;
    const uint32_t level = SWITCH_LOG_INFO;
    for (uint32_t i = 0; i < count; ++i) {
        const switch_vlan_xlate_profile &s = services[i];
        const int n = static_cast<int>(i);
        const uint32_t flag = s.vlan_action_flag;
        qmdrv_switch_log(level, "SERVICE:[%d]\r\n", n);
        qmdrv_switch_log(level, "  vlan_action_flag = 0x%8.8x \r\n", flag);
        qmdrv_switch_log(level, "  vlan_xlate_Nto1 = %d \r\n", (flag & SWITCH_VLAN_XLATE_NTO1) ? 1 : 0);
        qmdrv_switch_log(level, "  share_onu_dn_rate = %d \r\n", (flag & SWITCH_SHARE_ONU_DN_RATE) ? 1 : 0);
        qmdrv_switch_log(level, "  share_onu_up_rate = %d \r\n", (flag & SWITCH_SHARE_ONU_UP_RATE) ? 1 : 0);
        qmdrv_switch_log(level, "  vlan_tunnel_num = %d \r\n", s.vlan_tunnel_num);
        // The count is printed as stored but bounded for the loop, so a damaged record shows its
        // real number in the log while reading stays inside the array.
        const uint32_t tunnels = switch_log_bound(s.vlan_tunnel_num, SWITCH_TUNNEL_NUM);
        for (uint32_t t = 0; t < tunnels; ++t)
            qmdrv_switch_log(level, "    vlan_tunnel_id[%d] = %d \r\n", static_cast<int>(t), s.vlan_tunnel_id[t]);
        qmdrv_switch_log(level, "  UP RATE[%d]: ", n);
        qmdrv_switch_rate_profile_log(&s.up_rate);
        qmdrv_switch_log(level, "  DN RATE[%d]: ", n);
        qmdrv_switch_rate_profile_log(&s.dn_rate);
        qmdrv_switch_log(level, "  vlan_action_num = %d \r\n", s.vlan_action_num);
        // With a stored count of 5, the line above prints 5 and two actions follow.
        qmdrv_switch_vlan_xlate_action_log(s.vlan_action, switch_log_bound(s.vlan_action_num, 2));
        qmdrv_switch_log(level, "  up_clauses_num = %d \r\n", s.up_clauses_num);
        qmdrv_switch_profile_log(s.up_clauses, switch_log_bound(s.up_clauses_num, SWITCH_CLAUSE_NUM));
        qmdrv_switch_log(level, "  dn_clauses_num = %d \r\n", s.dn_clauses_num);
        qmdrv_switch_profile_log(s.dn_clauses, switch_log_bound(s.dn_clauses_num, SWITCH_CLAUSE_NUM));
    }
}

// Prints the ONU's own values and leaves the services to the profile dump. That dump reads
// onu_service_num records, so the count must match the list. A null list prints nothing after the
// rates.
void qmdrv_switch_onu_vlan_service_log(const onu_vlan_service *request) {
    if (request == nullptr || !switch_log_info_on())
        return;
    const uint32_t level = SWITCH_LOG_INFO;
    qmdrv_switch_log(level, "onu_vlan_service->onu_id = %d\r\n", request->onu_id);
    qmdrv_switch_log(level, "onu_vlan_service->onu_service_num = %d \r\n", request->onu_service_num);
    qmdrv_switch_log(level, "UP RATE: ");
    qmdrv_switch_rate_profile_log(&request->up_rate);
    qmdrv_switch_log(level, "DN RATE: ");
    qmdrv_switch_rate_profile_log(&request->dn_rate);
    qmdrv_switch_vlan_xlate_profile_log(request->services, request->onu_service_num);
}

} // extern "C"
