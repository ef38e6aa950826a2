/*
 * Diagnostic command line: the command records, their registration with the
 * host shell, the argument parsers and the helpers the handlers share.  The
 * handlers live in qmdrv_vro40735_cli_<group>.cpp.
 */
#include <arpa/inet.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "switch_common.h"
#include "vro_cli.h"

namespace {

/* Value of one digit of a base (10 or 16), or -1. */
int32_t cli_digit(char c, uint32_t base) {
    // char_to_val also accepts the letters A to F, so the base check is what keeps them out of a
    // decimal number: 'a' gives 10, which is not below 10, and becomes -1.
    int32_t v = char_to_val(c);
    if (v < 0 || static_cast<uint32_t>(v) >= base)
        return -1;
    return v;
}

/*
 * Reads a number: decimal, or hexadecimal after 0x / 0X, up to the first
 * character that is not a digit of the base; saturates at 0xFFFFFFFF.
 * *end points past the last digit read; *overflow tells a saturated value.
 */
uint32_t cli_read_number(const char *text, const char **end, bool *overflow) {
    // Decimal unless the text opens with 0x. A leading zero does not select octal, so "010" reads
    // as 10.
    uint32_t base = 10;
    const char *p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    uint64_t value = 0;
    for (; *p != '\0'; ++p) {
        int32_t d = cli_digit(*p, base);
        if (d < 0)
            break;
        // Accumulation stops once the value no longer fits 32 bits, but the loop goes on so that
        // *end still lands after the whole run of digits. The largest product, 0xFFFFFFFF * 16 +
        // 15, fits easily in 64 bits, so value cannot wrap back into range. For example 4294967295
        // is returned as it is, while 4294967296 returns 0xFFFFFFFF with *overflow set.
        if (value <= 0xFFFFFFFFull)
            value = value * base + static_cast<uint64_t>(d);
    }
    if (end != nullptr)
        *end = p;
    if (overflow != nullptr)
        *overflow = value > 0xFFFFFFFFull;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// One row per command in the table. A node of -1 marks a command that has a record but is not
// installed in the shell.
struct cli_registration {
    int node;
    struct cmd_element *record;
};

// Expands the same command list that later defines the records, so the two cannot drift apart.
// Only reg, node and rec matter here.
#define SWITCH_CLI_REGISTRATION_(reg, node, rec, func, str, doc) {(reg) ? (node) : -1, &rec##_cmd},
constexpr cli_registration s_cli_registration[] = {SWITCH_CLI_COMMAND_TABLE(SWITCH_CLI_REGISTRATION_)};
#undef SWITCH_CLI_REGISTRATION_

// Counts the rows with a real node at compile time, so the assertion below costs nothing at run
// time.
constexpr uint32_t cli_registered_count() {
    uint32_t n = 0;
    for (const auto &r : s_cli_registration)
        n += r.node >= 0 ? 1u : 0u;
    return n;
}
// Changing the number of registered commands in the list without changing
// SWITCH_CLI_REGISTERED_NUM stops the build here.
static_assert(cli_registered_count() == SWITCH_CLI_REGISTERED_NUM, "every listed command is registered");

} // namespace

extern "C" {

/* ------------------------------------------------------------ records */
#define SWITCH_CLI_DEFINE_(reg, node, rec, func, str, doc)                                                             \
    struct cmd_element rec##_cmd = {str, func, doc, {0, 0, 0, 0, 0, 0, 0, 0}, #rec "_cmd"};
// Defines one global rec_cmd record per listed command, including those whose reg is 0. These are
// the objects the registration table points to.
SWITCH_CLI_COMMAND_TABLE(SWITCH_CLI_DEFINE_)
#undef SWITCH_CLI_DEFINE_

bep_sem_t g_switch_cli_lock = nullptr;

int32_t switch_cli_cmd_init(void) {
    if (g_switch_cli_lock == nullptr)
        g_switch_cli_lock = bep_semMCreateEx(BEP_SEM_Q_PRIORITY, __FILE__, __LINE__);
    for (const auto &r : s_cli_registration) {
        if (r.node < 0)
            continue;
        if (install_element(r.node, r.record) != 0)
            SWITCH_SAY(SWITCH_DEBUG_ERROR, "[%s %d] install_element %s failed\r\n", r.record->name);
    }
    (void)switch_cli_journal_init();
    return SWITCH_OK;
}

/* ------------------------------------------------------------ parsers */
int32_t char_to_val(char c) { return switch_hex_digit(c); }

uint32_t str_to_ui(const char *text) {
    if (text == nullptr)
        return 0;
    return cli_read_number(text, nullptr, nullptr);
}

// Packs hex digits without separators, high nibble first. Parsing stops at the end of the text or
// after 12 digits, and bytes not reached stay 0: "001a" gives 00 1a 00 00 00 00. A caller that
// needs a complete address checks the length first, as switch_cli_get_mac does. Returns 0 or -1,
// not a SWITCH_E code.
int32_t str_to_mac(const char *text, uint8_t *mac) {
    if (text == nullptr || mac == nullptr)
        return -1;
    uint8_t out[6] = {0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 12 && text[i] != '\0'; ++i) {
        int32_t v = char_to_val(text[i]);
        if (v < 0)
            return -1;
        out[i / 2] = static_cast<uint8_t>(out[i / 2] | (i % 2 == 0 ? v << 4 : v));
    }
    // Copied only after every digit was accepted, so a refused text leaves the caller's address
    // untouched.
    memcpy(mac, out, sizeof out);
    return 0;
}

// A character that is not a hex digit gives 0, the same as '0'. Use char_to_val where the two must
// be told apart.
uint32_t _CvtCharToNum(char c) {
    int32_t v = char_to_val(c);
    return v < 0 ? 0u : static_cast<uint32_t>(v);
}

// Despite the name, the text is decimal unless it starts with 0x: "10" stores 10 and "0x10" stores
// 16.
int32_t _StringToHex(uint32_t *out, const char *text) {
    if (out == nullptr || text == nullptr)
        return SWITCH_E_PARAM;
    *out = cli_read_number(text, nullptr, nullptr);
    return SWITCH_OK;
}

// Takes six pairs of hex digits with one separator between them, 6 * 2 + 5 = 17 characters. Pair i
// starts at position i * 3. The separators themselves are not compared, so both 00-1a-... and
// 00:1a:... parse.
int32_t _StringToHexMac(uint8_t *mac, const char *text) {
    if (mac == nullptr || text == nullptr || strlen(text) != 17)
        return SWITCH_E_PARAM;
    uint8_t out[6];
    for (uint32_t i = 0; i < 6; ++i) {
        int32_t hi = char_to_val(text[i * 3]);
        int32_t lo = char_to_val(text[i * 3 + 1]);
        if (hi < 0 || lo < 0)
            return SWITCH_E_PARAM;
        out[i] = static_cast<uint8_t>((hi << 4) | lo);
    }
    memcpy(mac, out, sizeof out);
    switch_console("\r\nMAC= 0x%02x-%02x-%02x-%02x-%02x-%02x \r\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return SWITCH_OK;
}

// Accepts a full dotted IPv4 address only, and the result stays in network byte order. Callers
// that compare or shift it must apply ntohl first, as cli_get_ipv4 does.
int32_t _IpStringToAddr(uint32_t *out, const char *text) {
    if (out == nullptr || text == nullptr)
        return SWITCH_E_PARAM;
    struct in_addr addr;
    if (inet_pton(AF_INET, text, &addr) != 1)
        return SWITCH_E_PARAM;
    *out = addr.s_addr;
    return SWITCH_OK;
}

// Copies the word up to the next ':' or the end of the text. *consumed counts the ':' when there
// is one, so the caller can step straight to the next word: "12:34" gives "12" and 3. The out
// buffer needs SWITCH_CLI_IPV6_WORD_MAX + 1 bytes.
int32_t _stringcut(const char *text, char *out, uint32_t *consumed) {
    if (text == nullptr || out == nullptr || consumed == nullptr)
        return SWITCH_E_PARAM;
    uint32_t n = 0;
    while (text[n] != '\0' && text[n] != ':') {
        // Tested before the store, which leaves the last byte of the buffer for the terminator.
        if (n >= SWITCH_CLI_IPV6_WORD_MAX)
            return SWITCH_E_PARAM;
        out[n] = text[n];
        ++n;
    }
    // An empty word is refused, so the "::" shorthand is not accepted.
    if (n == 0)
        return SWITCH_E_PARAM;
    out[n] = '\0';
    *consumed = text[n] == ':' ? n + 1 : n;
    return SWITCH_OK;
}

// The format is four 32-bit words separated by ':', not the usual eight 16-bit groups, and each
// word is decimal unless it has a 0x prefix. "0x20010db8:0:0:1" gives 0x20010db8, 0, 0, 1. out is
// written only after all four words passed.
int32_t _IpV6StringToAddr(const char *text, uint32_t *out) {
    if (text == nullptr || out == nullptr)
        return SWITCH_E_PARAM;
    uint32_t words[4];
    const char *p = text;
    for (uint32_t i = 0; i < 4; ++i) {
        char word[SWITCH_CLI_IPV6_WORD_MAX + 1];
        uint32_t used = 0;
        if (_stringcut(p, word, &used) != SWITCH_OK)
            return SWITCH_E_PARAM;
        /* a separator after the last word, or none between two, is refused */
        bool sep = p[used - 1] == ':';
        // The first three words must end in ':' and the fourth must not. used is at least 1 here
        // because _stringcut refuses empty words, so p[used - 1] stays inside the text.
        if ((i < 3) != sep)
            return SWITCH_E_PARAM;
        (void)_StringToHex(&words[i], word);
        p += used;
    }
    if (*p != '\0')
        return SWITCH_E_PARAM;
    memcpy(out, words, sizeof words);
    switch_console("\n0x%x,0x%x,0x%x,0x%x\r\n", out[0], out[1], out[2], out[3]);
    return SWITCH_OK;
}

/* ------------------------------------------------------------ handler helpers */
int switch_cli_input_error(struct vty *vty) {
    // Returns the warning code so that a handler can print the message and leave in one return
    // statement.
    vty_out(vty, "Input error!\r\n");
    return CMD_WARNING;
}

int switch_cli_result(struct vty *vty, const char *what, int32_t ret) {
    return switch_cli_result_line(vty, what, ret, "%s", "");
}

int switch_cli_result_line(struct vty *vty, const char *what, int32_t ret, const char *format, ...) {
    if (ret != 0) {
        vty_out(vty, "%s failed, ret = %d\r\n\r\n", what != nullptr ? what : "command", static_cast<int>(ret));
        return CMD_WARNING;
    }
    if (format != nullptr) {
        char line[256];
        va_list ap;
        va_start(ap, format);
        const int n = vsnprintf(line, sizeof line, format, ap);
        va_end(ap);
        if (n > 0)
            vty_out(vty, "%s", line);
    }
    vty_out(vty, "\r\n");
    return CMD_SUCCESS;
}

// Strict form of the number parser: the whole text must be a number and lie in lo to hi, both
// included. *out is written only on success, so defaults set by the caller survive a refusal.
int32_t switch_cli_get_u32(const char *text, uint32_t lo, uint32_t hi, uint32_t *out) {
    if (text == nullptr || out == nullptr)
        return SWITCH_E_PARAM;
    const char *end = nullptr;
    bool overflow = false;
    uint32_t v = cli_read_number(text, &end, &overflow);
    /* digits only (at least one after a 0x), and no saturated value */
    const char *first = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? text + 2 : text;
    // end equal to first means no digit was read, which covers "", "-5" and a bare "0x". A
    // character left over, as in "12ab", is refused too.
    if (end == first || *end != '\0' || overflow)
        return SWITCH_E_PARAM;
    if (v < lo || v > hi)
        return SWITCH_E_PARAM;
    *out = v;
    return SWITCH_OK;
}

int32_t switch_cli_get_mac(const char *text, uint8_t *mac) {
    if (text == nullptr || mac == nullptr)
        return SWITCH_E_PARAM;
    // The length selects the format: 17 characters with separators or 12 without. This check
    // matters for the second form because str_to_mac alone would accept a shorter text.
    size_t len = strlen(text);
    if (len == 17)
        return _StringToHexMac(mac, text) == SWITCH_OK ? SWITCH_OK : SWITCH_E_PARAM;
    if (len == 12)
        return str_to_mac(text, mac) == 0 ? SWITCH_OK : SWITCH_E_PARAM;
    return SWITCH_E_PARAM;
}

// The match is exact and case sensitive, and null entries in the list are skipped. The position
// found is the result, so the order of words is part of the command's meaning.
int32_t switch_cli_get_word(const char *text, const char *const *words, uint32_t n, uint32_t *index) {
    if (text == nullptr || words == nullptr || index == nullptr)
        return SWITCH_E_PARAM;
    for (uint32_t i = 0; i < n; ++i) {
        if (words[i] != nullptr && strcmp(text, words[i]) == 0) {
            *index = i;
            return SWITCH_OK;
        }
    }
    return SWITCH_E_PARAM;
}

// Only the pointers vty and what are stored, so both must stay valid until the last step call.
// Setting last to the current tick delays the first report by a full interval.
void switch_cli_progress_start(struct switch_cli_progress *p, struct vty *vty, const char *what, uint32_t total) {
    p->vty = vty;
    p->what = what;
    p->total = total;
    p->last = bep_tickGetEx();
    p->reports = 0;
}

void switch_cli_progress_step(struct switch_cli_progress *p, uint32_t done) {
    const int32_t rate = bep_sysClkRateGetEx();
    const uint32_t now = bep_tickGetEx();
    // Limits the output to one line per rate ticks, or per 100 ticks if the reported rate is not
    // positive. The unsigned subtraction also holds when the tick counter wraps: from 0xFFFFFFF0
    // to 0x10 is 0x20 ticks.
    if (now - p->last < static_cast<uint32_t>(rate > 0 ? rate : 100))
        return;
    p->last = now;
    ++p->reports;
    vty_direct_out(p->vty, "%s: %u of %u\r\n", p->what, done, p->total);
}

} /* extern "C" */
