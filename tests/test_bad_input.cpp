// Bad input over the whole API: every exported wrapper, and every exported
// function the host or the shell calls with outside data, tried with null
// pointers, identifiers just outside their ranges, counts past their arrays
// and frames too short or too long.  Each row must answer its error, print
// what the row allows and nothing else, and change nothing: neither the
// simulated processor (its state, and no call but a query) nor the library
// (every byte of its tables).  The card is started and carries a few
// services first, so that a refused call has something it could damage.
//
// One table; each family of rows runs in a process of its own.  Adding a
// row is one line: family, label, expected result, allowed console text
// ('#' stands for a line number), and the call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bep_sim.h"
#include "card_sim.h"
#include "console_capture.h"
#include "library_image.h"
#include "npd_sim.h"
#include "qmdrv_switch_api.h"
#include "qmdrv_switch_impl.h"
#include "qmdrv_switch_log.h"
#include "qmdrv_switch_port.h"
#include "service_inputs.h"
#include "shell_sim.h"
#include "switch_journal.h"
#include "test_card_support.h"
#include "test_cpu_support.h"
#include "vnetdev_sim.h"
#include "vro_cli.h"
#include "vro_cpu.h"
#include "vro_fdb.h"
#include "vro_mc.h"
#include "vro_port.h"
#include "vro_qos.h"
#include "vro_security.h"
#include "vro_services.h"

namespace {

using svc::kNone;
// The lowest bit of the first byte marks a group address: 0x01 has it set, and the 01:00:5e prefix
// is the one IPv4 multicast uses. The multicast rows pass this address wherever some other
// argument is the bad one, so the refusal can't come from the address. The shell rows type the
// same six bytes as 01005e010203.
const uint8_t kGroupMac[6] = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
// First byte 0x00 has the group bit clear, so the join and leave rows that pass this address
// expect "mac is not mcast addr." The by-mac listing rows use it as an ordinary address while a
// null count or null entry list is what gets refused.
const uint8_t kUnicastMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// ------------------------------------------------------------ the rows

// How a row's call reports: through a wrapper that prints its own line and
// answers -1, one that answers -1 silently, or as the function answers.
enum class Via { Message, Fail, Direct };

// Row is a plain aggregate of literals, enum values and a function pointer, so the ROW macro can
// fill it by position. The order of the fields is therefore part of the format: moving one means
// changing the macro with it.
struct Row {
    const char *family;
    const char *what;
    // Decides how the test turns result and console into what the caller should see. Message adds
    // the wrapper's line to the text and expects -1, Fail expects -1 with no added text, and
    // Direct expects result as it stands.
    Via via;
    // Must be set on a Message row, because the expected line is built from it. It is nullptr
    // where the called function is not counted as a wrapper. A Direct row may still carry a name,
    // and then counts as coverage for that wrapper in CoversEveryWrapper.
    const char *name;    // the wrapper, for its line
    // For a Message row this number appears in the printed line while the call itself answers -1:
    // result -4 means "ret = -4" on the console and -1 to the caller. For a Direct row it is
    // compared with the return value.
    int32_t result;      // the implementation's
    // The whole captured text has to match this, from first to last character, so an empty string
    // means the call must print nothing. Line ends count as well: "\r\n" and "\n" are different
    // texts here.
    const char *console; // the implementation's text; '#' is any line number
    // A bare function pointer, which a lambda converts to only when it captures nothing. The
    // arguments are evaluated when the test calls the row and not when the table is built, so
    // inputs are prepared fresh just before the call.
    int32_t (*call)();
};

// Escapes a text for a regex, with '#' standing for a run of digits and
// '@' for a pointer as printf prints it.
std::string pattern(const std::string &text) {
    // The result is meant for regex_match in the default ECMAScript syntax. As an example, "[f #]
    // x(0)\n" becomes \[f [0-9]+\] x\(0\) followed by the newline: the brackets are literal, and
    // only the number is free.
    std::string out;
    for (char c : text) {
        // At least one digit is required and no sign is taken, so a negative result in an expected
        // text has to be written out, as in "ret = -4". Line numbers in the library's messages are
        // left free because they move whenever a source file is edited.
        if (c == '#') {
            out += "[0-9]+";
        } else if (c == '@') {
            // Pointers differ from run to run, so their value can't be written in a row. Hex
            // digits are taken with or without 0x, and "(nil)" is what glibc prints for a null
            // pointer, which the rows passing nullptr may produce.
            out += "(?:(?:0x)?[0-9a-f]+|\\(nil\\))";
        } else if (c == '~') {
            // A third placeholder: the rest of a line, possibly empty, up to but not including the
            // CR or LF. kInputError uses it for the syntax line the shell adds, so a change in a
            // command's help text does not break the shell rows.
            out += "[^\\r\\n]*";
        } else if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) {
            // The library's texts are full of regex characters, for example "acl_rule(0)==NULL(0)"
            // and "[name #]". Without the backslash the parentheses would form groups and the
            // brackets a character class, and the expected text would no longer match itself.
            out += '\\';
            out += c;
        } else {
            // Ordinary characters, CR and LF among them, stand for themselves. A consequence for
            // row authors is that '#', '@' and '~' can't be expected literally, as the three tests
            // above take them first.
            out += c;
        }
    }
    return out;
}

// Used in failure messages only, never for the comparison. It writes CR and LF as two visible
// characters, so a text that ends in "\n" where "\r\n" was expected can be told apart, and a
// captured text of several lines stays on one line of the report.
std::string visible(const std::string &s) {
    std::string out;
    for (char c : s) {
        // Only the two line-end characters are rewritten. Other control characters pass through
        // unchanged and may not show up in the report.
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// ------------------------------------------------------------ inputs

using svc::elem;
using svc::replace_service;
using svc::stack_service;

// Buffers the rows point into; they outlive every row.
struct Inputs {
    // As large as the biggest count a row passes (49), although that count is refused. A function
    // that looks at the records before it refuses the count then still reads memory that belongs
    // to the test.
    std::vector<switch_vlan_xlate_profile> services = std::vector<switch_vlan_xlate_profile>(49);
    /* An ONU VLAN service request of up to two services. */
    std::vector<uint8_t> onu =
        std::vector<uint8_t>(offsetof(onu_vlan_service, services) + 2 * sizeof(switch_vlan_xlate_profile));
    // 145 elements for the row that passes a count of 145. The same rule holds here: the count is
    // the bad value, and the memory behind it is real.
    std::vector<switch_transparent_elem> elems = std::vector<switch_transparent_elem>(145);
    // 129 elements, matching the "private: 129" row, so every record that count announces exists.
    std::vector<switch_private_service> privates = std::vector<switch_private_service>(129);
    // Output buffer for the MAC listings. The rows ask for at most 10 entries, well inside its 64.
    std::vector<switch_fdb_entry_t> fdb = std::vector<switch_fdb_entry_t>(64);
    // The multicast listing rows pass a maximum of 8, exactly the size of this buffer. A row with
    // a larger maximum needs a larger vector.
    std::vector<switch_mc_entry_t> mc = std::vector<switch_mc_entry_t>(8);
    // 145 pairs for the "pairs: 145" row, which goes one step past the count the forwarding call
    // takes.
    std::vector<switch_scvlan_t> pairs = std::vector<switch_scvlan_t>(145);
    // Nine records for the row that binds nine addresses. Other binding rows use the first record
    // alone.
    std::vector<ip_addr_detail> ips = std::vector<ip_addr_detail>(9);
    // Longer than any length a row announces for it, the largest being 2501 bytes on receive and
    // 2401 on send. The too-long rows therefore test the length check without pointing past the
    // end of the buffer.
    std::vector<uint8_t> frame = std::vector<uint8_t>(4096, 0);
    // From here on come single records that the helpers below refill and hand out by address.
    // There is one of each, so one call can't be given two different rules or two different ports
    // from here.
    acl_rule acl{};
    in_port_info port{};
    tx_info tx{};
    switch_rate_t rate{};
    switch_onu_statis_t statis{};
    switch_pktsuppress_t suppress{};
    // The capability row fills the first element with {3, 6} and passes a count of 1; its label
    // names the 6 as the bad value.
    switch_port_capability_t caps[2]{};
    switch_manage_mode_t manage{};
    uint8_t weights[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    // Starts as the identity, priority n to queue n. The "queue 8" row changes entry 3 to 8, one
    // past the last queue, and nothing puts it back, so a later row that needs a valid map must
    // set it first.
    uint32_t map[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Places for results. Rows pass their addresses where an output pointer must be valid so that
    // another argument is the one refused. They belong to the test and not to the library, so a
    // write to them is not seen by the memory comparison.
    uint32_t word = 0, word2 = 0;
    uint16_t half = 0;
    uint8_t byte = 0, mac[6] = {0, 0, 0, 0, 0, 0};
    // Holds one string of up to 63 characters for the parser rows. A second text() in the same
    // call would overwrite the first.
    char text[64] = {};
};

// Built on the first call and never deleted, so pointers into it stay valid until the process
// ends, whatever order static objects are destroyed in. The contents carry over from row to row: a
// helper resets only the part it hands out.
Inputs &in() {
    static Inputs *i = new Inputs;
    return *i;
}

// A frame of `length` bytes to a peer nobody knows (flooded by a send).
tx_info *send_request(uint32_t mode, uint32_t kind, uint32_t length, uint16_t port = 1) {
    // A reference to the shared request, not a copy. Rows may change a field through the returned
    // pointer before the send, as the null-frame row does by setting pkt to nullptr.
    tx_info &t = in().tx;
    // Clears what an earlier row left, including fields that are not set below, so a row's result
    // does not depend on the rows before it.
    std::memset(&t, 0, sizeof t);
    t.mode = mode;
    t.dest_kind = kind;
    t.port_no = port;
    t.pkt = in().frame.data();
    t.length = length;
    // The pattern wraps at 256 and gives byte 12 the value 0x4C and byte 13 the value 0x4D. The
    // type field is thus not 0x8100, and the frame counts as untagged whatever its length. The
    // whole buffer is filled, not just length bytes, so too-long requests carry defined data too.
    for (size_t i = 0; i < in().frame.size(); ++i)
        in().frame[i] = static_cast<uint8_t>(0x40 + i);
    return &t;
}

// A tagged frame of `length` bytes: type 0x8100 at byte 12, and no type
// after its tag when shorter than 18 bytes.
tx_info *tagged_request(uint32_t mode, uint32_t kind, uint32_t length) {
    // Has to run first, because it rewrites the whole frame and would wipe out the type bytes
    // stored below.
    tx_info *t = send_request(mode, kind, length);
    // Two addresses of 6 bytes, then the tag's type at 12 and 13 and its value at 14 and 15 make
    // 16 bytes. The next type needs bytes 16 and 17, so lengths 16 and 17 pass a plain 14-byte
    // minimum and still end before it.
    in().frame[12] = 0x81;
    in().frame[13] = 0x00;
    return t;
}

// A frame of `length` bytes from the host's IP stack through the virtual
// network device to the transmit task (whose default handler tags it with
// the management VLAN).  Once the task waits for the next frame: -4 when
// nothing left the card, else 0.
int32_t from_ip_stack(size_t length) {
    // Taken before the push. The transmit task runs on its own, so a count read afterwards could
    // already include this frame.
    const size_t sent = cpu_test::sent_count();
    std::vector<uint8_t> frame(length, 0x40);
    // The broadcast destination. It writes six bytes whatever the length, so callers must pass at
    // least 6; the rows use 12 and 13.
    std::memset(frame.data(), 0xFF, 6);
    // An empty queue shows only that the task has taken the frame. Waiting until the task is back
    // at the queue shows that it has also finished with it, and only then is the sent count final.
    // If one of the steps fails the answer is -1, which no row of this kind expects, so a stuck
    // task is reported and not mistaken for a refusal.
    if (!vnetdev_sim::push_to_card(frame.data(), frame.size()) ||
        !cpu_test::eventually([] { return vnetdev_sim::pending_to_card() == 0; }) ||
        !vnetdev_sim::wait_send_waiters(1, 20000))
        return -1;
    // There is no return value to observe on this path, so a dropped frame is turned into -4 to
    // look like the other refusals. A frame that did leave gives 0 and fails the row.
    return cpu_test::sent_count() == sent ? -4 : 0;
}

// The packet information of a frame trapped on PON port 1's first tunnel.
npd_pkt_info_t *rx_info() {
    // Static, so the pointer is still good after the return. The three fields are set again on
    // each call in case a handler changed them; the remaining fields start at zero.
    static npd_pkt_info_t info{};
    info.flowid = 1;
    info.src_port = 0;
    info.gem_port = 101;
    return &info;
}

// The counts go into the rule unchecked, since the rows want to pass values such as 9.
// Provisioning uses acl(1, 1) for its valid rule, so the same helper builds the good and the bad
// ones.
acl_rule *acl(uint8_t clauses, uint8_t actions) {
    acl_rule &a = in().acl;
    // Removes a clause or count left by an earlier row. The outer VLAN row, for one, overwrites
    // clause 0 of this shared rule after the helper has returned.
    std::memset(&a, 0, sizeof a);
    a.clause_num = clauses;
    a.action_num = actions;
    // Fills as many clauses as the array has and not as many as the count says. acl(9, 1) thus
    // differs from a good rule in its count alone, and the fill never writes past the array.
    for (auto &c : a.clauses) {
        c.field_type = SWITCH_FIELD_ETH_TYPE;
        c.field_value.eth_type = 0x888E;
        c.field_mask.eth_type = 0xFFFF;
        c.field_op = SWITCH_OP_EQUAL;
    }
    // Actions are filled the same way, independent of action_num, so the "9 actions" row is also
    // bad in its count only.
    for (auto &x : a.actions) {
        x.type = 1;
        x.flags = 1;
    }
    return &a;
}

// Returned by value, for a row to place over a clause of the shared rule. With vid 4096, one above
// the largest value a 12-bit VLAN field can hold, the clause is well formed except for its VLAN.
switch_profile_t vlan_clause(uint16_t vid) {
    switch_profile_t c{};
    c.field_type = SWITCH_FIELD_SVLAN;
    c.field_value.svlan = vid;
    // All 16 bits are compared, so bit 12 of 4096 stays part of the value. A 12-bit mask of 0x0FFF
    // would reduce 4096 to 0.
    c.field_mask.svlan = 0xFFFF;
    c.field_op = SWITCH_OP_EQUAL;
    return c;
}

// Writes a different member of in() than acl() does, so a call may use both as arguments: C++
// leaves the order of evaluating them open, and here either order gives the same input. Port type
// 0 is the valid case that provisioning uses; 7 and port 99 are the bad ones.
in_port_info *port_info(uint32_t type, uint32_t port = 1) {
    in().port.port_type = type;
    in().port.port = port;
    return &in().port;
}

// An ONU VLAN service request of n (at most 2) stackings on tunnel 100.
onu_vlan_service *onu_request(uint16_t onu_id, uint16_t n) {
    // The request ends in an array of services whose length is given by a count, so it lives in a
    // byte buffer sized for the header and two records. Rows that edit it after building it cast
    // the same buffer again and reach the same request.
    auto *r = reinterpret_cast<onu_vlan_service *>(in().onu.data());
    // Clears both records and not just the ones filled below, so a request for one service has no
    // second service left over from an earlier row.
    std::memset(r, 0, in().onu.size());
    r->onu_id = onu_id;
    // Stored as given, even where it exceeds the two records that exist. With onu_request(2, 145)
    // the callee must refuse on the number alone; walking the records first would run past the end
    // of the buffer.
    r->onu_service_num = n;
    // Stops at two records whatever n is. The outer VLANs are 700 and 701, apart from the 500 and
    // 600 upward used elsewhere, so a request that slipped through would be easy to recognise.
    for (uint16_t i = 0; i < n && i < 2; ++i) {
        stack_service(r->services[i], kNone, static_cast<uint16_t>(700 + i));
        r->services[i].vlan_tunnel_num = 1;
        // Tunnel 100 already carries a provisioned service of ONU 2 on PON 1. The bad requests for
        // that ONU and port therefore name a tunnel with something on it to lose.
        r->services[i].vlan_tunnel_id[0] = 100;
    }
    return r;
}

// Service i stacks S-VLAN 600 + i, so services(49) covers 600 to 648 with no duplicates. Rows then
// spoil one field of a good record, such as the new VLAN of the second of two, so that the message
// has to name the right index.
switch_vlan_xlate_profile *services(uint32_t n) {
    // The second condition keeps the fill inside the vector if n is ever larger than it. The
    // number the callee sees is the row's own argument and is not affected.
    for (uint32_t i = 0; i < n && i < in().services.size(); ++i)
        stack_service(in().services[i], kNone, static_cast<uint16_t>(600 + i));
    return in().services.data();
}

// The defaults describe elements that match no VLAN, on tunnels from 300 up: 300 to 444 for 145
// elements. These are clear of the provisioned 100, 101 and 200. A row names tunnel 101 or 100 on
// purpose when it wants the "belongs to onu 2" refusal.
switch_transparent_elem *elems(uint32_t n, uint16_t cvid = kNone, uint16_t svid = kNone, uint16_t tunnel = 300) {
    // Consecutive tunnels keep the elements distinct, so a long list is refused for its count and
    // not for a repeated tunnel. A row needing one bad element sets it afterwards, as the "last of
    // two" row does.
    for (uint32_t i = 0; i < n && i < in().elems.size(); ++i)
        in().elems[i] = elem(static_cast<uint16_t>(tunnel + i), cvid, svid);
    return in().elems.data();
}

// One VLAN for all records, with tunnels counting up from 400, which gives 400 to 528 for 129
// records. VLAN and tunnel can each be replaced by a bad value while the other keeps its good
// default.
switch_private_service *privates(uint32_t n, uint16_t vlan = 4000, uint16_t tunnel = 400) {
    for (uint32_t i = 0; i < n && i < in().privates.size(); ++i)
        in().privates[i] = switch_private_service{vlan, static_cast<uint16_t>(tunnel + i)};
    return in().privates.data();
}

// Each record is the same pair, by default S-VLAN 500 with C-VLAN 200, which is also the pair
// provisioned for ONU 3 on PON 2. A bad S-VLAN or C-VLAN is passed in place of its default.
switch_scvlan_t *pairs(uint32_t n, uint16_t s = 500, uint16_t c = 200) {
    for (uint32_t i = 0; i < n && i < in().pairs.size(); ++i)
        in().pairs[i] = switch_scvlan_t{s, c};
    return in().pairs.data();
}

// Only the type is a parameter, as a type of 2 is what one row needs refused. The address and
// length are filled as IPv4 for any type.
ip_addr_detail *ips(uint32_t n, uint32_t type = 0) {
    for (uint32_t i = 0; i < n && i < in().ips.size(); ++i) {
        in().ips[i] = ip_addr_detail{};
        in().ips[i].ip_type = type;
        in().ips[i].ipv4_addr = 0x0A000100u + i;
        in().ips[i].ipv4_mask_len = 32;
    }
    return in().ips.data();
}

// Four fixed valid numbers, written again on each call in case a callee changed the record. Shaper
// rows pass this so that the port, the ONU or the queue is the thing refused; provisioning passes
// the same for ONU 2 on PON 1.
switch_rate_t *rate() {
    in().rate = switch_rate_t{1000, 2000, 1000, 2000};
    return &in().rate;
}

// Puts the literal into a buffer of the test, cut to 63 characters and always terminated.
// "00-11-22-33-44-5", for example, arrives as 16 characters and a terminator, one character short
// of a full address with separators.
const char *text(const char *s) {
    std::snprintf(in().text, sizeof in().text, "%s", s);
    return in().text;
}

// ------------------------------------------------------------ the table

#define W(fn) "qmdrv_switch_" #fn
// The call comes last and variadic, so commas in it need no care. A row that prepares its input
// first writes (prepare, call) in parentheses: the comma operator finishes the left side before
// the call and yields the call's result. The lambda captures nothing, which Row::call needs, and
// the cast gives all calls one result type whatever the function returns.
#define ROW(family, what, via, fn, result, console, ...)                                                               \
    Row {                                                                                                              \
        family, what, Via::via, fn, result, console, [] { return static_cast<int32_t>(__VA_ARGS__); }                  \
    }

// Rows of a family run in this order against one card, and share in(); a row that needs particular
// contents sets them inside its own expression. A good row is valid except for one argument, which
// sits just past an edge: ONU 0 or 129, port 0 or 17, volt 8, VLAN 4096, a 13-byte frame. If two
// arguments were bad, the row would no longer show which check answered. Where a function tests
// several things, the expected text tells which test refused. A call that succeeds would also
// disturb the rows after it.
const Row kRows[] = {
    // ---- ACL
    ROW("acl", "set: null port", Message, W(set_acl), -4, "in_port_info(0)==NULL(0)\r\n",
        qmdrv_switch_set_acl(0, nullptr, acl(1, 1))),
    ROW("acl", "set: null rule", Message, W(set_acl), -4, "acl_rule(0)==NULL(0)\r\n",
        qmdrv_switch_set_acl(0, port_info(0), nullptr)),
    ROW("acl", "set: 9 clauses", Message, W(set_acl), -4,
        "switch_vro40735_set_acl: # clause_num 9 action_num 1 more than 8\n",
        qmdrv_switch_set_acl(0, port_info(0), acl(9, 1))),
    ROW("acl", "set: 9 actions", Message, W(set_acl), -4,
        "switch_vro40735_set_acl: # clause_num 1 action_num 9 more than 8\n",
        qmdrv_switch_set_acl(0, port_info(0), acl(1, 9))),
    ROW("acl", "set: port type 7", Message, W(set_acl), -4, "switch_vro40735_set_acl: # port type 7 not supported\n",
        qmdrv_switch_set_acl(0, port_info(7), acl(1, 1))),
    ROW("acl", "set: unmapped port", Message, W(set_acl), -1, "switch_vro40735_set_acl: # ret = -4 \n",
        qmdrv_switch_set_acl(0, port_info(1, 99), acl(1, 1))),
    ROW("acl", "set: outer VLAN 4096", Message, W(set_acl), -4, "switch_vro40735_set_acl: # vlan 4096 not supported\n",
        (acl(1, 1)->clauses[0] = vlan_clause(4096), qmdrv_switch_set_acl(0, port_info(0), &in().acl))),
    ROW("acl", "delete: null port", Message, W(delete_acl), -4, "in_port_info(0)==NULL(0)\r\n",
        qmdrv_switch_delete_acl(0, nullptr, acl(1, 1))),
    ROW("acl", "delete: null rule", Message, W(delete_acl), -4, "acl_rule(0)==NULL(0)\r\n",
        qmdrv_switch_delete_acl(0, port_info(0), nullptr)),
    ROW("acl", "delete: 9 clauses", Message, W(delete_acl), -4,
        "switch_vro40735_delete_acl: # clause_num 9 action_num 1 more than 8\n",
        qmdrv_switch_delete_acl(0, port_info(0), acl(9, 1))),
    ROW("acl", "eoc: enable 2", Message, W(set_acl_eoc_enable), -1, "", qmdrv_switch_set_acl_eoc_enable(2, 0)),

    // ---- common
    ROW("common", "chip info: null first", Message, W(get_chip_info), -4,
        "[switch_vro40735_get_chip_info #] Input error!\n", qmdrv_switch_get_chip_info(0, nullptr, &in().byte)),
    ROW("common", "chip info: null second", Message, W(get_chip_info), -4,
        "[switch_vro40735_get_chip_info #] Input error!\n", qmdrv_switch_get_chip_info(0, &in().byte, nullptr)),
    ROW("common", "eth name: null", Message, W(get_virtual_eth_name), -4,
        "[switch_vro40735_get_virtual_eth_name #]Input parameter eth_name is NULL.\r\n",
        qmdrv_switch_get_virtual_eth_name(0, 1, nullptr)),
    ROW("common", "temperature: null", Fail, W(get_temperature), -4,
        "[switch_vro40735_get_temperature #] Input error!\n", qmdrv_switch_get_temperature(0, nullptr)),
    ROW("common", "nni capability get: null", Direct, W(get_nni_port_capability), -4,
        "[qmdrv_switch_get_nni_port_capability #] Input error!\n", qmdrv_switch_get_nni_port_capability(0, nullptr)),
    ROW("common", "nni capability set: null", Fail, W(set_nni_port_capability), -4,
        "[switch_vro40735_set_nni_port_capability #] Input error!\n",
        qmdrv_switch_set_nni_port_capability(0, nullptr, 1)),
    ROW("common", "nni capability set: value 6", Fail, W(set_nni_port_capability), -4, "",
        (in().caps[0] = {3, 6}, qmdrv_switch_set_nni_port_capability(0, in().caps, 1))),
    ROW("common", "log init: null hook", Direct, nullptr, -1, "", qmdrv_switch_log_init(nullptr)),
    ROW("common", "log level 4", Direct, nullptr, -1, "", qmdrv_switch_log_set_level(4)),
    ROW("common", "log level: null out", Direct, nullptr, -1, "", qmdrv_switch_log_get_level(nullptr)),
    ROW("common", "log2phy: null out", Message, W(logicport_to_physicalport), -4, "",
        qmdrv_switch_logicport_to_physicalport(1, nullptr)),
    ROW("common", "log2phy: port 17", Message, W(logicport_to_physicalport), -4, "",
        qmdrv_switch_logicport_to_physicalport(17, &in().half)),
    ROW("common", "phy2log: port 300", Message, W(physicalport_to_logicport), -4, "",
        qmdrv_switch_physicalport_to_logicport(300, &in().half)),
    ROW("common", "phy2log: null out", Message, W(physicalport_to_logicport), -4, "",
        qmdrv_switch_physicalport_to_logicport(0, nullptr)),
    ROW("common", "register log2phy: null", Direct, nullptr, -4, "", switch_register_log2phy_port(nullptr)),
    ROW("common", "register phy2log: null", Direct, nullptr, -4, "", switch_register_phy2log_port(nullptr)),
    ROW("common", "port map: logical 257", Direct, nullptr, -4, "", qmdrv_switch_vro_log2phy_port(257, &in().half)),
    ROW("common", "port map: logical 17", Direct, nullptr, -4, "", qmdrv_switch_vro_log2phy_port(17, &in().half)),
    ROW("common", "port map: physical 300", Direct, nullptr, -4, "", qmdrv_switch_vro_phy2log_port(300, &in().half)),
    ROW("common", "port map: physical 200 is no PON", Direct, nullptr, -4, "",
        qmdrv_switch_vro_phy2mange_port(200, &in().half)),
    ROW("common", "internal onu: 0", Direct, nullptr, -4,
        "[switch_vro40735_get_switch_internal_onuid #] Input Error. In OnuID(0) is Invalid SW_OnuID Addr = @ \r\n",
        switch_vro40735_get_switch_internal_onuid(0, &in().half)),
    ROW("common", "internal onu: 129", Direct, nullptr, -4,
        "[switch_vro40735_get_switch_internal_onuid #] Input Error. In OnuID(129) is Invalid SW_OnuID Addr = @ \r\n",
        switch_vro40735_get_switch_internal_onuid(129, &in().half)),
    ROW("common", "internal onu: null", Direct, nullptr, -4,
        "[switch_vro40735_get_switch_internal_onuid #] outer onu id(0x1) is Null \r\n",
        switch_vro40735_get_switch_internal_onuid(1, nullptr)),

    // ---- CPU path
    ROW("cpu", "send: null request", Fail, W(send_packet), -4, "Null pointer tx_info!",
        qmdrv_switch_send_packet(0, nullptr)),
    ROW("cpu", "send: null frame", Fail, W(send_packet), -4, "",
        (send_request(3, 0, 64)->pkt = nullptr, qmdrv_switch_send_packet(0, &in().tx))),
    ROW("cpu", "send: 0 bytes", Fail, W(send_packet), -4, "", qmdrv_switch_send_packet(0, send_request(3, 0, 0))),
    ROW("cpu", "send: 13 bytes", Fail, W(send_packet), -4, "", qmdrv_switch_send_packet(0, send_request(3, 0, 13))),
    ROW("cpu", "send: 1 byte to a port", Fail, W(send_packet), -4, "",
        qmdrv_switch_send_packet(0, send_request(1, 1, 1))),
    ROW("cpu", "send: 2401 bytes", Fail, W(send_packet), -4, "", qmdrv_switch_send_packet(0, send_request(3, 0, 2401))),
    ROW("cpu", "send: kind 0", Fail, W(send_packet), -4, "", qmdrv_switch_send_packet(0, send_request(1, 0, 64))),
    ROW("cpu", "send: kind 6", Fail, W(send_packet), -4, "", qmdrv_switch_send_packet(0, send_request(1, 6, 64))),
    ROW("cpu", "send: port 99", Fail, W(send_packet), -4, "", qmdrv_switch_send_packet(0, send_request(1, 1, 64, 99))),
    ROW("cpu", "send: tagged 16 bytes", Fail, W(send_packet), -4, "",
        qmdrv_switch_send_packet(0, tagged_request(3, 0, 16))),
    ROW("cpu", "send: tagged 17 bytes", Fail, W(send_packet), -4, "",
        qmdrv_switch_send_packet(0, tagged_request(1, 3, 17))),
    ROW("cpu", "ip stack: 12 bytes", Direct, nullptr, -4, "", from_ip_stack(12)),
    ROW("cpu", "ip stack: 13 bytes", Direct, nullptr, -4, "", from_ip_stack(13)),
    ROW("cpu", "one send: physical port 16", Direct, nullptr, -4, "",
        switch_vro40735_tx_port(0, 1, 16, send_request(1, 1, 64))),
    ROW("cpu", "one send: physical port 255", Direct, nullptr, -4, "",
        switch_vro40735_tx_port(0, 1, 255, send_request(1, 1, 64))),
    ROW("cpu", "one send: physical port 256", Direct, nullptr, -4, "",
        switch_vro40735_tx_port(0, 1, 256, send_request(1, 1, 64))),
    ROW("cpu", "one send: the CPU's port 200", Direct, nullptr, -4, "",
        switch_vro40735_tx_port(0, 1, 200, send_request(1, 1, 64))),
    ROW("cpu", "one send: volt 8", Direct, nullptr, -4, "", switch_vro40735_tx_port(8, 3, 0, send_request(3, 0, 64))),
    ROW("cpu", "one send: tagged 16 bytes", Direct, nullptr, -1, "",
        switch_vro40735_tx_port(0, 1, 52, tagged_request(1, 3, 16))),
    ROW("cpu", "receive: channel 2", Direct, nullptr, -1, "[switch_vro_rx_handle #] para is error!\n",
        switch_vro_rx_handle(2, in().frame.data(), rx_info(), 64)),
    ROW("cpu", "receive: channel 5", Direct, nullptr, -1, "[switch_vro_rx_handle #] para is error!\n",
        switch_vro_rx_handle(5, in().frame.data(), rx_info(), 64)),
    ROW("cpu", "receive: 0 bytes", Direct, nullptr, -1, "", switch_vro_rx_handle(0, in().frame.data(), rx_info(), 0)),
    ROW("cpu", "receive: 13 bytes", Direct, nullptr, -1, "", switch_vro_rx_handle(0, in().frame.data(), rx_info(), 13)),
    ROW("cpu", "receive: 2501 bytes", Direct, nullptr, -1, "",
        switch_vro_rx_handle(0, in().frame.data(), rx_info(), 2501)),
    ROW("cpu", "receive: null frame", Direct, nullptr, -1, "[switch_vro_rx_handle #] para is error!\n",
        switch_vro_rx_handle(0, nullptr, rx_info(), 64)),
    ROW("cpu", "veip of flow 16368", Direct, nullptr, -4,
        "[switch_vro40735_get_veip_index_by_flowid #] FlowID(16368) Invalid or The Pointer of Veip Index is NULL. \r\n",
        switch_vro40735_get_veip_index_by_flowid(16368, &in().byte)),
    ROW("cpu", "veip of flow: null", Direct, nullptr, -4,
        "[switch_vro40735_get_veip_index_by_flowid #] FlowID(1) Invalid or The Pointer of Veip Index is NULL. \r\n",
        switch_vro40735_get_veip_index_by_flowid(1, nullptr)),
    ROW("cpu", "rx handler: null", Message, W(reg_rx_handle), -4,
        "[switch_vro40735_reg_rx_handle][#] Input error for hdl is NULL\n", qmdrv_switch_reg_rx_handle(0, 5, nullptr)),
    ROW("cpu", "rx handler: priority 256", Message, W(reg_rx_handle), -4,
        "[switch_vro40735_reg_rx_handle][#] Input error for priority 256\n",
        qmdrv_switch_reg_rx_handle(0, 256, cpu_test::recording_handler<7>)),
    ROW("cpu", "voice mode: null", Message, W(set_voice_manage_mode), -4, "Null pointer:manage_mode!",
        qmdrv_switch_set_voice_manage_mode(0, nullptr)),
    ROW("cpu", "voice mode: 2", Message, W(set_voice_manage_mode), -4, "error voice manage mode 2\r\n",
        (in().manage = {2, 0, 0}, qmdrv_switch_set_voice_manage_mode(0, &in().manage))),

    // ---- MAC table
    ROW("fdb", "aging get: null", Message, W(get_agingtime), -4,
        "[switch_vro40735_get_agingtime #] Input error, time is NULL\r\n", qmdrv_switch_get_agingtime(0, nullptr)),
    ROW("fdb", "port list: port 0", Message, W(get_port_fdb_entries), -4,
        "[switch_vro40735_get_port_fdb_entries #] port_no para error! port_no = 0 \r\n",
        qmdrv_switch_get_port_fdb_entries(0, 0, 10, &in().word, in().fdb.data())),
    ROW("fdb", "port list: port 17", Message, W(get_port_fdb_entries), -4,
        "[switch_vro40735_get_port_fdb_entries #] port_no para error! port_no = 17 \r\n",
        qmdrv_switch_get_port_fdb_entries(0, 17, 10, &in().word, in().fdb.data())),
    ROW("fdb", "port list: port 32", Message, W(get_port_fdb_entries), -4,
        "[switch_vro40735_get_port_fdb_entries #] port_no para error! port_no = 32 \r\n",
        qmdrv_switch_get_port_fdb_entries(0, 32, 10, &in().word, in().fdb.data())),
    ROW("fdb", "port list: port 35", Message, W(get_port_fdb_entries), -4,
        "[switch_vro40735_get_port_fdb_entries #] port_no para error! port_no = 35 \r\n",
        qmdrv_switch_get_port_fdb_entries(0, 35, 10, &in().word, in().fdb.data())),
    ROW("fdb", "port list all: port 17", Direct, nullptr, -4,
        "[switch_vro40735_get_port_all_fdb_entries #] port_no para error! port_no = 17 \r\n",
        switch_vro40735_get_port_all_fdb_entries(0, 17, 10, &in().word, in().fdb.data())),
    ROW("fdb", "port list all: port 256", Direct, nullptr, -4,
        "[switch_vro40735_get_port_all_fdb_entries #] port_no para error! port_no = 256 \r\n",
        switch_vro40735_get_port_all_fdb_entries(0, 256, 10, &in().word, in().fdb.data())),
    ROW("fdb", "vlan list: vlan 0", Direct, nullptr, -4,
        "[switch_vro40735_get_vlan_fdb_entries #] vlan para error! vlan = 0 \r\n",
        switch_vro40735_get_vlan_fdb_entries(0, 0, 10, &in().word, in().fdb.data())),
    ROW("fdb", "vlan list: vlan 4096", Direct, nullptr, -4,
        "[switch_vro40735_get_vlan_fdb_entries #] vlan para error! vlan = 4096 \r\n",
        switch_vro40735_get_vlan_fdb_entries(0, 4096, 10, &in().word, in().fdb.data())),
    ROW("fdb", "vlan list: volt 8", Direct, nullptr, -4,
        "[switch_vro40735_get_vlan_fdb_entries #] volt_id para error! volt_id = 8 \r\n",
        switch_vro40735_get_vlan_fdb_entries(8, 100, 10, &in().word, in().fdb.data())),
    ROW("fdb", "vlan list: null entries", Direct, nullptr, -4,
        "Error: switch_vro40735_get_vlan_fdb_entries line,#\r\nvar(0)==NULL(0)\r\n",
        switch_vro40735_get_vlan_fdb_entries(0, 100, 10, &in().word, nullptr)),
    ROW("fdb", "port list: null count", Message, W(get_port_fdb_entries), -4,
        "Error: port_listing line,#\r\ncount(0)==NULL(0)\r\n",
        qmdrv_switch_get_port_fdb_entries(0, 1, 10, nullptr, in().fdb.data())),
    ROW("fdb", "port list: null entries", Message, W(get_port_fdb_entries), -4,
        "Error: port_listing line,#\r\nvar(0)==NULL(0)\r\n",
        qmdrv_switch_get_port_fdb_entries(0, 1, 10, &in().word, nullptr)),
    ROW("fdb", "port list: volt 8", Message, W(get_port_fdb_entries), -4,
        "[switch_vro40735_get_port_fdb_entries #] volt_id para error! volt_id = 8 \r\n",
        qmdrv_switch_get_port_fdb_entries(8, 1, 10, &in().word, in().fdb.data())),
    ROW("fdb", "port list all: null count", Direct, nullptr, -4, "Error: port_listing line,#\r\ncount(0)==NULL(0)\r\n",
        switch_vro40735_get_port_all_fdb_entries(0, 1, 10, nullptr, in().fdb.data())),
    ROW("fdb", "by mac: null mac", Fail, W(get_fdb_by_mac), -4,
        "Error: switch_vro40735_get_fdb_by_mac line,#\r\nmac(0)==NULL(0)\r\n",
        qmdrv_switch_get_fdb_by_mac(0, nullptr, 10, &in().word, in().fdb.data())),
    ROW("fdb", "by mac: null count", Fail, W(get_fdb_by_mac), -4,
        "Error: switch_vro40735_get_fdb_by_mac line,#\r\ncount(0)==NULL(0)\r\n",
        qmdrv_switch_get_fdb_by_mac(0, kUnicastMac, 10, nullptr, in().fdb.data())),
    ROW("fdb", "by mac: null entries", Fail, W(get_fdb_by_mac), -4,
        "Error: switch_vro40735_get_fdb_by_mac line,#\r\nvar(0)==NULL(0)\r\n",
        qmdrv_switch_get_fdb_by_mac(0, kUnicastMac, 10, &in().word, nullptr)),
    ROW("fdb", "multicast list: null count", Message, W(get_multicast_entries), -4,
        "Error: switch_vro40735_get_multicast_entries line,#\r\ncount(0)==NULL(0)\r\n",
        qmdrv_switch_get_multicast_entries(0, 8, nullptr, in().mc.data())),
    ROW("fdb", "multicast list: null entries", Message, W(get_multicast_entries), -1, "get fdb entry failed!\r\n",
        qmdrv_switch_get_multicast_entries(0, 8, &in().word, nullptr)),
    ROW("fdb", "multicast list: volt 8", Message, W(get_multicast_entries), -4,
        "[switch_vro40735_get_multicast_entries #] volt_id para error! volt_id = 8 \r\n",
        qmdrv_switch_get_multicast_entries(8, 8, &in().word, in().mc.data())),
    ROW("fdb", "port flush: volt 8", Message, W(delete_port_dynamic_fdb_entry), -4,
        "[switch_vro40735_delete_port_dynamic_fdb_entry #] volt_id para error! volt_id=8 \r\n",
        qmdrv_switch_delete_port_dynamic_fdb_entry(8, 1)),
    ROW("fdb", "port flush: port 0", Message, W(delete_port_dynamic_fdb_entry), -4,
        "[switch_vro40735_delete_port_dynamic_fdb_entry #] port_no para error! port_no=0 \r\n",
        qmdrv_switch_delete_port_dynamic_fdb_entry(0, 0)),
    ROW("fdb", "port flush: port 17", Message, W(delete_port_dynamic_fdb_entry), -4,
        "[switch_vro40735_delete_port_dynamic_fdb_entry #] port_no para error! port_no=17 \r\n",
        qmdrv_switch_delete_port_dynamic_fdb_entry(0, 17)),
    ROW("fdb", "onu flush: volt 8", Direct, nullptr, -4,
        "[switch_vro40735_delete_onu_dynamic_fdb_entry #] volt_id para error! volt_id = 8 \r\n",
        switch_vro40735_delete_onu_dynamic_fdb_entry(8, 1, 2)),
    ROW("fdb", "onu flush: port 17", Direct, nullptr, -4,
        "[switch_vro40735_delete_onu_dynamic_fdb_entry #] port_no para error! port_no = 17 \r\n",
        switch_vro40735_delete_onu_dynamic_fdb_entry(0, 17, 2)),
    ROW("fdb", "onu flush: onu 0", Direct, nullptr, -4,
        "[switch_vro40735_get_switch_internal_onuid #] Input Error. In OnuID(0) is Invalid SW_OnuID Addr = @ \r\nError: switch_vro40735_delete_onu_dynamic_fdb_entry line,#\r\n[switch_vro40735_delete_onu_dynamic_fdb_entry #] sw_onuid(0) error! \r\n",
        switch_vro40735_delete_onu_dynamic_fdb_entry(0, 1, 0)),
    ROW("fdb", "onu flush: onu 129", Direct, nullptr, -4,
        "[switch_vro40735_delete_onu_dynamic_fdb_entry #] onu_id para error! onu_id = 129 \r\n",
        switch_vro40735_delete_onu_dynamic_fdb_entry(0, 1, 129)),
    ROW("fdb", "del by vlan mac: null mac", Fail, W(del_mac_by_vlanmac), -4, "",
        qmdrv_switch_del_mac_by_vlanmac(100, nullptr)),
    ROW("fdb", "move detect: enable 2", Message, W(l2_move_detect), -1, "detect_enable = 2 error \r\n",
        qmdrv_switch_l2_move_detect(0, 2, 0, 0, 0)),
    ROW("fdb", "move detect: drop 2", Message, W(l2_move_detect), -1, "drop_flag = 2 error \r\n",
        qmdrv_switch_l2_move_detect(0, 1, 2, 0, 0)),
    ROW("fdb", "move enable: volt 8", Message, W(get_l2_move_enable), -1,
        "[switch_vro40735_get_l2_move_enable #] input error! volt_id = 8 \r\n",
        qmdrv_switch_get_l2_move_enable(8, &in().word)),
    ROW("fdb", "move enable: null", Message, W(get_l2_move_enable), -4,
        "Error: switch_vro40735_get_l2_move_enable line,#\r\nenable(0)==NULL(0)\r\n",
        qmdrv_switch_get_l2_move_enable(0, nullptr)),
    ROW("fdb", "onu limit: port 0", Message, W(set_onu_mac_learn_limit), -1, "",
        qmdrv_switch_set_onu_mac_learn_limit(0, 0, 2, 10)),
    ROW("fdb", "onu limit: port 17", Message, W(set_onu_mac_learn_limit), -1, "",
        qmdrv_switch_set_onu_mac_learn_limit(0, 17, 2, 10)),
    ROW("fdb", "onu limit: onu 0", Message, W(set_onu_mac_learn_limit), -1,
        "Error: switch_vro40735_set_onu_mac_learn_limit line,#\r\nswitch_vro40735_set_onu_mac_learn_limit#, onu id 0 error \n",
        qmdrv_switch_set_onu_mac_learn_limit(0, 1, 0, 10)),
    ROW("fdb", "onu limit: onu 129", Message, W(set_onu_mac_learn_limit), -1,
        "Error: switch_vro40735_set_onu_mac_learn_limit line,#\r\nswitch_vro40735_set_onu_mac_learn_limit#, onu id 129 error \n",
        qmdrv_switch_set_onu_mac_learn_limit(0, 1, 129, 10)),

    // ---- SC-VLAN forwarding
    ROW("scvlan", "mode: volt 8", Message, W(set_svlan_fwd_mode), -4,
        "[switch_vro40735_set_svlan_fwd_mode:#] Input error for volt_id=8 svlan=100 fwd_mode=1\r\n",
        qmdrv_switch_set_svlan_fwd_mode(8, 100, 1)),
    ROW("scvlan", "mode: vlan 0", Message, W(set_svlan_fwd_mode), -4,
        "[switch_vro40735_set_svlan_fwd_mode:#] Input error for volt_id=0 svlan=0 fwd_mode=1\r\n",
        qmdrv_switch_set_svlan_fwd_mode(0, 0, 1)),
    ROW("scvlan", "mode: vlan 4096", Message, W(set_svlan_fwd_mode), -4,
        "[switch_vro40735_set_svlan_fwd_mode:#] Input error for volt_id=0 svlan=4096 fwd_mode=1\r\n",
        qmdrv_switch_set_svlan_fwd_mode(0, 4096, 1)),
    ROW("scvlan", "mode: 2", Message, W(set_svlan_fwd_mode), -4,
        "[switch_vro40735_set_svlan_fwd_mode:#] Input error for volt_id=0 svlan=100 fwd_mode=2\r\n",
        qmdrv_switch_set_svlan_fwd_mode(0, 100, 2)),
    ROW("scvlan", "pairs: null list", Message, W(set_scvlan_forward_info), -4,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nlist(0)==NULL(0)\r\n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 3, 1, nullptr)),
    ROW("scvlan", "pairs: volt 8", Message, W(set_scvlan_forward_info), -1,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nvolt_id para error!volt_id=8\n",
        qmdrv_switch_set_scvlan_forward_info(8, 2, 3, 1, pairs(1))),
    ROW("scvlan", "pairs: port 0", Message, W(set_scvlan_forward_info), -1,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nport_no para error!port_no=0\n",
        qmdrv_switch_set_scvlan_forward_info(0, 0, 3, 1, pairs(1))),
    ROW("scvlan", "pairs: port 17", Message, W(set_scvlan_forward_info), -1,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nport_no para error!port_no=17\n",
        qmdrv_switch_set_scvlan_forward_info(0, 17, 3, 1, pairs(1))),
    ROW("scvlan", "pairs: onu 0", Message, W(set_scvlan_forward_info), -1,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nswitch_vro40735_set_scvlan_forward_info#, onu id 0 error \n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 0, 1, pairs(1))),
    ROW("scvlan", "pairs: onu 129", Message, W(set_scvlan_forward_info), -1,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nswitch_vro40735_set_scvlan_forward_info#, onu id 129 error \n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 129, 1, pairs(1))),
    ROW("scvlan", "pairs: 145", Message, W(set_scvlan_forward_info), -1,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nscvlan_count para error!scvlan_count=145\n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 3, 145, pairs(145))),
    ROW("scvlan", "pairs: S-VLAN 0", Message, W(set_scvlan_forward_info), -4,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nscvlan para error!svlan=0 cvlan=200\n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 3, 1, pairs(1, 0, 200))),
    ROW("scvlan", "pairs: S-VLAN 4096", Message, W(set_scvlan_forward_info), -4,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nscvlan para error!svlan=4096 cvlan=200\n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 3, 1, pairs(1, 4096, 200))),
    ROW("scvlan", "pairs: C-VLAN 4096", Message, W(set_scvlan_forward_info), -4,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nscvlan para error!svlan=500 cvlan=4096\n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 3, 1, pairs(1, 500, 4096))),
    ROW("scvlan", "pairs: C-VLAN 65535", Message, W(set_scvlan_forward_info), -4,
        "Error: switch_vro40735_set_scvlan_forward_info line,#\r\nscvlan para error!svlan=500 cvlan=65535\n",
        qmdrv_switch_set_scvlan_forward_info(0, 2, 3, 1, pairs(1, 500, 65535))),
    ROW("scvlan", "remove: volt 8", Direct, nullptr, -1,
        "[switch_vro40735_delete_scvlan_forward_info:#] Input error for volt_id=8 port_no=2 onu_id=3\r\n",
        switch_vro40735_delete_scvlan_forward_info(8, 2, 3)),
    ROW("scvlan", "remove: port 17", Direct, nullptr, -1,
        "[switch_vro40735_delete_scvlan_forward_info:#] Input error for volt_id=0 port_no=17 onu_id=3\r\n",
        switch_vro40735_delete_scvlan_forward_info(0, 17, 3)),
    ROW("scvlan", "remove: onu 129", Direct, nullptr, -1,
        "[switch_vro40735_delete_scvlan_forward_info:#] Input error for volt_id=0 port_no=2 onu_id=129\r\n",
        switch_vro40735_delete_scvlan_forward_info(0, 2, 129)),

    // ---- IP binding
    ROW("ipbind", "bind: volt 8", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 8 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(8, 1, 2, 2, ips(1), 1)),
    ROW("ipbind", "bind: port 0", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 0 OnuID = 2 Veip_Index = 2 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 0, 2, 2, ips(1), 1)),
    ROW("ipbind", "bind: port 17", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 17 OnuID = 2 Veip_Index = 2 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 17, 2, 2, ips(1), 1)),
    ROW("ipbind", "bind: onu 0", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 0 Veip_Index = 2 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 0, 2, ips(1), 1)),
    ROW("ipbind", "bind: onu 129", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 129 Veip_Index = 2 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 129, 2, ips(1), 1)),
    ROW("ipbind", "bind: veip 0", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 0 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 2, 0, ips(1), 1)),
    ROW("ipbind", "bind: veip 17", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 17 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 2, 17, ips(1), 1)),
    ROW("ipbind", "bind: null list", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\n Num = 1 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 2, 2, nullptr, 1)),
    ROW("ipbind", "bind: 0 records", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\n Num = 0 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 2, 2, ips(1), 0)),
    ROW("ipbind", "bind: 9 records", Message, W(fdb_ip_addr_bind_by_veip_index), -4,
        "[switch_vro40735_fdb_ip_addr_bind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\n Num = 9 or IP_List_Addr is Null.! \r\n",
        qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 2, 2, ips(9), 9)),
    ROW("ipbind", "unbind one: null", Message, W(fdb_single_ipaddr_unbind_by_veip_index), -4,
        "[switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\nor IP Addr is NULL \r\n",
        qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(0, 1, 2, 2, nullptr)),
    ROW("ipbind", "unbind one: type 2", Message, W(fdb_single_ipaddr_unbind_by_veip_index), -4,
        "[switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index #] Input Error. IP Type = 2 \r\n",
        qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(0, 1, 2, 2, ips(1, 2))),
    ROW("ipbind", "unbind one: veip 17", Message, W(fdb_single_ipaddr_unbind_by_veip_index), -4,
        "[switch_vro40735_fdb_single_ipaddr_unbind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 17 \r\nor IP Addr is NULL \r\n",
        qmdrv_switch_fdb_single_ipaddr_unbind_by_veip_index(0, 1, 2, 17, ips(1))),
    ROW("ipbind", "unbind veip: volt 8", Message, W(fdb_ipaddr_unbind_by_veip_index), -4,
        "[switch_vro40735_fdb_ipaddr_unbind_by_veip_index #] Input Error. Volt_ID = 8 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\n ",
        qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(8, 1, 2, 2)),
    ROW("ipbind", "unbind veip: veip 0", Message, W(fdb_ipaddr_unbind_by_veip_index), -4,
        "[switch_vro40735_fdb_ipaddr_unbind_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 0 \r\n ",
        qmdrv_switch_fdb_ipaddr_unbind_by_veip_index(0, 1, 2, 0)),
    ROW("ipbind", "unbind onu: onu 129", Message, W(fdb_ipaddr_unbind_veip_index_by_onu), -4,
        "[switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 129 \r\n ",
        qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(0, 1, 129)),
    ROW("ipbind", "unbind onu: port 17", Message, W(fdb_ipaddr_unbind_veip_index_by_onu), -4,
        "[switch_vro40735_fdb_ipaddr_unbind_veip_index_by_onu #] Input Error. Volt_ID = 0 Log_Port = 17 OnuID = 2 \r\n ",
        qmdrv_switch_fdb_ipaddr_unbind_veip_index_by_onu(0, 17, 2)),
    ROW("ipbind", "spoof: type 2", Message, W(fdb_set_ip_spoof_enable_by_veip_index), -4,
        "[switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\nIP_Type = 2 Enable Flag = 1 \r\n",
        qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(0, 1, 2, 2, 2, 1)),
    ROW("ipbind", "spoof: enable 2", Message, W(fdb_set_ip_spoof_enable_by_veip_index), -4,
        "[switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\nIP_Type = 0 Enable Flag = 2 \r\n",
        qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(0, 1, 2, 2, 0, 2)),
    ROW("ipbind", "spoof: onu 0", Message, W(fdb_set_ip_spoof_enable_by_veip_index), -4,
        "[switch_vro40735_fdb_set_ip_spoof_enable_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 0 Veip_Index = 2 \r\nIP_Type = 0 Enable Flag = 1 \r\n",
        qmdrv_switch_fdb_set_ip_spoof_enable_by_veip_index(0, 1, 0, 2, 0, 1)),
    ROW("ipbind", "spoof read: null", Direct, nullptr, -4,
        "[switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\nIP_Type = 0 Or p_Enable is Null \r\n",
        switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(0, 1, 2, 2, 0, nullptr)),
    ROW("ipbind", "spoof read: type 2", Direct, nullptr, -4,
        "[switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index #] Input Error. Volt_ID = 0 Log_Port = 1 OnuID = 2 Veip_Index = 2 \r\nIP_Type = 2 Or p_Enable is Null \r\n",
        switch_vro40735_fdb_get_ip_spoof_enable_by_veip_index(0, 1, 2, 2, 2, &in().byte)),

    // ---- multicast
    ROW("mc", "join: null mac", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #] mac is NULL\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 1, 4095, nullptr, 100)),
    ROW("mc", "join: unicast mac", Message, W(add_port_into_multicast_group), -4, "mac is not mcast addr.\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 1, 4095, kUnicastMac, 100)),
    ROW("mc", "join: port 0", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #]input port_no error for 0\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 0, 4095, kGroupMac, 100)),
    ROW("mc", "join: port 17", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #]input port_no error for 17\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 17, 4095, kGroupMac, 100)),
    ROW("mc", "join: volt 8", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #] Input error for volt_id=8 vlan=100 tunnel_id=4095\r\n",
        qmdrv_switch_add_port_into_multicast_group(8, 1, 4095, kGroupMac, 100)),
    ROW("mc", "join: vlan 0", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #] Input error for volt_id=0 vlan=0 tunnel_id=4095\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 1, 4095, kGroupMac, 0)),
    ROW("mc", "join: vlan 4096", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #] Input error for volt_id=0 vlan=4096 tunnel_id=4095\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 1, 4095, kGroupMac, 4096)),
    ROW("mc", "join: vlan 65535", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #] Input error for volt_id=0 vlan=65535 tunnel_id=4095\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 1, 4095, kGroupMac, 65535)),
    ROW("mc", "join: tunnel 4096", Message, W(add_port_into_multicast_group), -4,
        "[switch_vro40735_add_port_into_multicast_group #] Input error for volt_id=0 vlan=100 tunnel_id=4096\r\n",
        qmdrv_switch_add_port_into_multicast_group(0, 1, 4096, kGroupMac, 100)),
    ROW("mc", "leave: null mac", Message, W(delete_port_from_multicast_group), -4,
        "[switch_vro40735_delete_port_from_multicast_group #] mac is NULL\r\n",
        qmdrv_switch_delete_port_from_multicast_group(0, 1, 4095, nullptr, 100)),
    ROW("mc", "leave: unicast mac", Message, W(delete_port_from_multicast_group), -1, "mac is not mcast addr.\r\n",
        qmdrv_switch_delete_port_from_multicast_group(0, 1, 4095, kUnicastMac, 100)),
    ROW("mc", "leave: port 17", Message, W(delete_port_from_multicast_group), -4,
        "[switch_vro40735_delete_port_from_multicast_group #]input port_no error for 17\r\n",
        qmdrv_switch_delete_port_from_multicast_group(0, 17, 4095, kGroupMac, 100)),
    ROW("mc", "leave: volt 8", Message, W(delete_port_from_multicast_group), -4,
        "[switch_vro40735_delete_port_from_multicast_group #] Input error for volt_id=8 vlan=100 tunnel_id=4095\r\n",
        qmdrv_switch_delete_port_from_multicast_group(8, 1, 4095, kGroupMac, 100)),
    ROW("mc", "leave: vlan 4096", Message, W(delete_port_from_multicast_group), -4,
        "[switch_vro40735_delete_port_from_multicast_group #] Input error for volt_id=0 vlan=4096 tunnel_id=4095\r\n",
        qmdrv_switch_delete_port_from_multicast_group(0, 1, 4095, kGroupMac, 4096)),
    ROW("mc", "leave: tunnel 4096", Message, W(delete_port_from_multicast_group), -4,
        "[switch_vro40735_delete_port_from_multicast_group #] Input error for volt_id=0 vlan=100 tunnel_id=4096\r\n",
        qmdrv_switch_delete_port_from_multicast_group(0, 1, 4096, kGroupMac, 100)),
    ROW("mc", "group alloc: vlan 0", Direct, nullptr, -4,
        "[switch_vro40735_multicast_group_alloc #] Input error for volt_id=0 vlan=0\r\n",
        switch_vro40735_multicast_group_alloc(0, kGroupMac, 0, &in().word)),
    ROW("mc", "group alloc: vlan 4096", Direct, nullptr, -4,
        "[switch_vro40735_multicast_group_alloc #] Input error for volt_id=0 vlan=4096\r\n",
        switch_vro40735_multicast_group_alloc(0, kGroupMac, 4096, &in().word)),
    ROW("mc", "group alloc: volt 8", Direct, nullptr, -4,
        "[switch_vro40735_multicast_group_alloc #] Input error for volt_id=8 vlan=100\r\n",
        switch_vro40735_multicast_group_alloc(8, kGroupMac, 100, &in().word)),
    ROW("mc", "group alloc: vlan 0, no record", Direct, nullptr, -4,
        "[switch_vro40735_multicast_group_alloc #] Input error for volt_id=0 vlan=0\r\n",
        switch_vro40735_multicast_group_alloc(0, kGroupMac, 0, nullptr)),
    ROW("mc", "group in the processor: vlan 0", Direct, nullptr, -4,
        "[switch_vro40735_multicast_group_add #] Input error for volt_id=0 vlan=0\r\n",
        switch_vro40735_multicast_group_add(0, 0, kGroupMac)),
    ROW("mc", "group release: null index", Direct, nullptr, -4, "",
        switch_vro40735_multicast_group_free(0, kGroupMac, 100, nullptr)),
    ROW("mc", "flood: vlan 0", Message, W(set_mc_flood_by_vlan), -4,
        "[switch_vro40735_set_mc_flood_by_vlan #] Input error for vlan=0 tunnel_id=100\r\n",
        qmdrv_switch_set_mc_flood_by_vlan(0, 0, 0, 100)),
    ROW("mc", "flood: vlan 4096", Message, W(set_mc_flood_by_vlan), -4,
        "[switch_vro40735_set_mc_flood_by_vlan #] Input error for vlan=4096 tunnel_id=100\r\n",
        qmdrv_switch_set_mc_flood_by_vlan(0, 0, 4096, 100)),
    ROW("mc", "flood: tunnel 4096", Message, W(set_mc_flood_by_vlan), -4,
        "[switch_vro40735_set_mc_flood_by_vlan #] Input error for vlan=100 tunnel_id=4096\r\n",
        qmdrv_switch_set_mc_flood_by_vlan(0, 0, 100, 4096)),
    ROW("mc", "port flood: port 17", Direct, nullptr, -4,
        "[switch_vro40735_set_mcflood_to_port_by_vlan #]input port_no error for 17\r\n",
        switch_vro40735_set_mcflood_to_port_by_vlan(0, 0, 100, 17, 1, 100)),
    ROW("mc", "port flood: vlan 4096", Direct, nullptr, -4,
        "[switch_vro40735_set_mcflood_to_port_by_vlan #] Input error for vlan=4096 tunnel_id=100\r\n",
        switch_vro40735_set_mcflood_to_port_by_vlan(0, 0, 4096, 1, 1, 100)),
    ROW("mc", "unknown flood: VS VLAN 32768", Direct, nullptr, -4,
        "[switch_vro40735_set_unknown_multicast_flood #] Input error for vs_vlan=32768\r\n",
        switch_vro40735_set_unknown_multicast_flood(32768, 1)),
    ROW("mc", "port of flow 16384", Direct, nullptr, -4,
        "[switch_vro40735_get_mc_port_by_flowid:#] Input error for flowid=16384 port_no=@ gemport =@\r\n",
        switch_vro40735_get_mc_port_by_flowid(16384, &in().half, &in().word)),
    ROW("mc", "stat enable: null mac", Message, W(multicast_set_stat_on_mcast_enable), -4,
        "[switch_vro40735_multicast_set_stat_on_mcast_enable #] Input error for volt=0 vlan=100 port_no=33 mac=@\r\n",
        qmdrv_switch_multicast_set_stat_on_mcast_enable(0, 100, 33, 0, nullptr, 1)),
    ROW("mc", "stat enable: volt 8", Message, W(multicast_set_stat_on_mcast_enable), -4,
        "[switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan #] Input Error. VoltID(8) VlanID(100) or Pointer of Vsvlan is NULL. \r\n[switch_vro40735_multicast_set_stat_on_mcast_enable #] Input error for volt=8 vlan=100 port_no=33 mac=@\r\n",
        qmdrv_switch_multicast_set_stat_on_mcast_enable(8, 100, 33, 0, kGroupMac, 1)),
    ROW("mc", "stat enable: vlan 0", Message, W(multicast_set_stat_on_mcast_enable), -4,
        "[switch_vro40735_vlan_convert_volt_and_vlan_to_vsvlan #] Input Error. VoltID(0) VlanID(0) or Pointer of Vsvlan is NULL. \r\n[switch_vro40735_multicast_set_stat_on_mcast_enable #] Input error for volt=0 vlan=0 port_no=33 mac=@\r\n",
        qmdrv_switch_multicast_set_stat_on_mcast_enable(0, 0, 33, 0, kGroupMac, 1)),
    ROW("mc", "stat enable: port 17", Message, W(multicast_set_stat_on_mcast_enable), -4,
        "[switch_vro40735_multicast_set_stat_on_mcast_enable #] Input error for volt=0 vlan=100 port_no=17 mac=@\r\n",
        qmdrv_switch_multicast_set_stat_on_mcast_enable(0, 100, 17, 0, kGroupMac, 1)),
    ROW("mc", "stat get: null out", Message, W(multicast_get_stat_on_mcast), -4,
        "[switch_vro40735_multicast_get_stat_on_mcast #] Input error for volt=0 vlan=100 port_no=33 mac=@ out=@\r\n",
        qmdrv_switch_multicast_get_stat_on_mcast(0, 100, 33, 0, kGroupMac, nullptr)),

    // ---- ports
    ROW("port", "egress set: port 99", Message, W(set_port_egress_ratelimit), -4,
        "switch_vro40735_set_port_egress_ratelimit:# rate=1000,burst=0\r\n[switch_vro40735_set_port_egress_ratelimit #] port map failed\n",
        qmdrv_switch_set_port_egress_ratelimit(0, 99, 0, 1000, 0)),
    ROW("port", "egress get: null", Message, W(get_port_egress_ratelimit), -4,
        "[switch_vro40735_get_port_egress_ratelimit #] NULL Pointer Param!\r\n",
        qmdrv_switch_get_port_egress_ratelimit(0, 1, 0, nullptr, nullptr)),
    ROW("port", "egress get: port 99", Message, W(get_port_egress_ratelimit), -4,
        "[switch_vro40735_get_port_egress_ratelimit #] port map failed\n",
        qmdrv_switch_get_port_egress_ratelimit(0, 99, 0, &in().word, &in().word2)),
    ROW("port", "suppress set: type 3", Message, W(set_port_pktsuppress), -4, "",
        qmdrv_switch_set_port_pktsuppress(0, 33, 3, &in().suppress)),
    ROW("port", "suppress set: null", Message, W(set_port_pktsuppress), -4,
        "[switch_vro40735_set_port_pktsuppress #] Input error!\n",
        qmdrv_switch_set_port_pktsuppress(0, 33, 0, nullptr)),
    ROW("port", "suppress get: null", Message, W(get_port_pktsuppress), -4,
        "[switch_vro40735_get_port_pktsuppress #] Input error!\n",
        qmdrv_switch_get_port_pktsuppress(0, 33, 0, nullptr)),
    ROW("port", "suppress get: type 3", Message, W(get_port_pktsuppress), -4, "",
        qmdrv_switch_get_port_pktsuppress(0, 33, 3, &in().suppress)),
    ROW("port", "enable get: null", Fail, W(get_port_enable), -4, "[switch_vro40735_get_port_enable #] Input error!\n",
        qmdrv_switch_get_port_enable(0, 33, nullptr)),
    ROW("port", "enable get: port 99", Fail, W(get_port_enable), -4,
        "[switch_vro40735_get_port_enable #] port map failed\n", qmdrv_switch_get_port_enable(0, 99, &in().word)),
    ROW("port", "link change: null", Direct, nullptr, -1, "switch_set_load_balance_port_link:#, para is error!\r\n",
        switch_set_load_balance_port_link(52, nullptr)),
    ROW("port", "link mode 4", Direct, nullptr, -1, "", switch_vro40735_set_port_link(4)),

    // ---- QoS
    ROW("qos", "schedule set: null", Message, W(set_port_schedule_mode), -4,
        "[switch_vro40735_set_port_schedule_mode #] NULL Pointer Param!\r\n",
        qmdrv_switch_set_port_schedule_mode(0, 1, nullptr)),
    ROW("qos", "schedule get: null", Message, W(get_port_schedule_mode), -4,
        "[switch_vro40735_get_port_schedule_mode #] NULL Pointer Param!\r\n",
        qmdrv_switch_get_port_schedule_mode(0, 1, nullptr)),
    ROW("qos", "trust get: null", Message, W(get_trust_mode), -4, "", qmdrv_switch_get_trust_mode(0, nullptr)),
    ROW("qos", "onu shaper: port 0", Fail, W(set_onu_shaper), -4,
        "[switch_vro40735_set_onu_shaper #] Input error! pon_port = 0, onu_id = 2\r\n",
        qmdrv_switch_set_onu_shaper(0, 0, 2, 0, 0, rate())),
    ROW("qos", "onu shaper: port 17", Fail, W(set_onu_shaper), -4,
        "[switch_vro40735_set_onu_shaper #] Input error! pon_port = 17, onu_id = 2\r\n",
        qmdrv_switch_set_onu_shaper(0, 17, 2, 0, 0, rate())),
    ROW("qos", "onu shaper: onu 0", Fail, W(set_onu_shaper), -4,
        "[switch_vro40735_set_onu_shaper #] Input error! pon_port = 1, onu_id = 0\r\n",
        qmdrv_switch_set_onu_shaper(0, 1, 0, 0, 0, rate())),
    ROW("qos", "onu shaper: onu 129", Fail, W(set_onu_shaper), -4,
        "[switch_vro40735_set_onu_shaper #] Input error! pon_port = 1, onu_id = 129\r\n",
        qmdrv_switch_set_onu_shaper(0, 1, 129, 0, 0, rate())),
    ROW("qos", "onu shaper: null rate", Fail, W(set_onu_shaper), -4,
        "[switch_vro40735_set_onu_shaper #] NULL Pointer Param!\r\n",
        qmdrv_switch_set_onu_shaper(0, 1, 2, 0, 0, nullptr)),
    ROW("qos", "sq shaper: port 17", Direct, nullptr, -4,
        "switch_vro40735_set_sq_shaper:#, pon_port = 17, onu_id = 2, rate = @: invalid\r\n",
        switch_vro40735_set_sq_shaper(0, 17, 2, 0, rate())),
    ROW("qos", "sq shaper: onu 129", Direct, nullptr, -4,
        "switch_vro40735_set_sq_shaper:#, pon_port = 1, onu_id = 129, rate = @: invalid\r\n",
        switch_vro40735_set_sq_shaper(0, 1, 129, 0, rate())),
    ROW("qos", "sq shaper: null rate", Direct, nullptr, -4,
        "switch_vro40735_set_sq_shaper:#, pon_port = 1, onu_id = 2, rate = @: invalid\r\n",
        switch_vro40735_set_sq_shaper(0, 1, 2, 0, nullptr)),
    ROW("qos", "queue rate: cos 8", Direct, nullptr, -4, "",
        switch_vro40735_set_onu_queue_down_rate(0, 1, 2, 8, rate())),
    ROW("qos", "queue rate: onu 129", Direct, nullptr, -4, "",
        switch_vro40735_set_onu_queue_down_rate(0, 1, 129, 0, rate())),
    ROW("qos", "queue rate: port 17", Direct, nullptr, -4, "",
        switch_vro40735_set_onu_queue_down_rate(0, 17, 2, 0, rate())),
    ROW("qos", "queue rate: null rate", Direct, nullptr, -4, "",
        switch_vro40735_set_onu_queue_down_rate(0, 1, 2, 0, nullptr)),
    ROW("qos", "onu stats: port 0", Message, W(get_onu_statis), -1, "",
        qmdrv_switch_get_onu_statis(0, 2, &in().statis)),
    ROW("qos", "onu stats: port 17", Message, W(get_onu_statis), -1, "",
        qmdrv_switch_get_onu_statis(17, 2, &in().statis)),
    ROW("qos", "onu stats: onu 129", Message, W(get_onu_statis), -1,
        "Error: switch_vro40735_get_onu_statis line,#\r\nswitch_vro40735_get_onu_statis#, onu id 129 error \n",
        qmdrv_switch_get_onu_statis(1, 129, &in().statis)),
    ROW("qos", "onu stats: null", Message, W(get_onu_statis), -1, "", qmdrv_switch_get_onu_statis(1, 2, nullptr)),
    ROW("qos", "onu stats clear: onu 0", Message, W(clear_onu_statis), -1,
        "Error: switch_vro40735_clear_onu_statis line,#\r\nswitch_vro40735_clear_onu_statis#, onu id 0 error \n",
        qmdrv_switch_clear_onu_statis(1, 0)),
    ROW("qos", "hqos model: volt 8", Message, W(set_hqos_model), -4, " Input Param Error! volt id = 8 \r\n",
        qmdrv_switch_set_hqos_model(8, 0)),
    ROW("qos", "hqos model: 2", Message, W(set_hqos_model), -4, " Input Param Error! model = 2 \r\n",
        qmdrv_switch_set_hqos_model(0, 2)),
    ROW("qos", "hqos model get: null", Message, W(get_hqos_model), -4, " Input Param Error! volt id=0 model=@\r\n",
        qmdrv_switch_get_hqos_model(0, nullptr)),
    ROW("qos", "hqos model get: volt 8", Message, W(get_hqos_model), -4, " Input Param Error! volt id=8 model=@\r\n",
        qmdrv_switch_get_hqos_model(8, &in().word)),
    ROW("qos", "priority map: null", Message, W(port_vlan_priority_map_set), -4, "",
        qmdrv_switch_port_vlan_priority_map_set(1, nullptr)),
    ROW("qos", "priority map: queue 8", Message, W(port_vlan_priority_map_set), -4, "",
        (in().map[3] = 8, qmdrv_switch_port_vlan_priority_map_set(1, in().map))),
    ROW("qos", "priority map get: null", Message, W(port_vlan_priority_map_get), -4, "",
        qmdrv_switch_port_vlan_priority_map_get(1, nullptr)),

    // ---- services
    ROW("services", "port service: port 0", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] port_no=0 vlan_service=@ num=1 Input error!\n",
        qmdrv_switch_add_port_vlan_service(0, 0, services(1), 1)),
    ROW("services", "port service: port 17", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] port_no=17 vlan_service=@ num=1 Input error!\n",
        qmdrv_switch_add_port_vlan_service(0, 17, services(1), 1)),
    ROW("services", "port service: volt 8", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] volt=8 Input error!\n",
        qmdrv_switch_add_port_vlan_service(8, 2, services(1), 1)),
    ROW("services", "port service: null", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] port_no=2 vlan_service=@ num=1 Input error!\n",
        qmdrv_switch_add_port_vlan_service(0, 2, nullptr, 1)),
    ROW("services", "port service: 49", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] port_no=2 vlan_service=@ num=49 Input error!\n",
        qmdrv_switch_add_port_vlan_service(0, 2, services(49), 49)),
    ROW("services", "port service: S-VLAN 4096", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] vlan_service[0] is not valid, Input error!\n",
        (stack_service(in().services[0], kNone, 4096),
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 1))),
    ROW("services", "port service: C-VLAN 4096", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] vlan_service[0] is not valid, Input error!\n",
        (replace_service(in().services[0], 4096, 300),
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 1))),
    ROW("services", "port service: new C-VLAN 65534", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] vlan_service[0] is not valid, Input error!\n",
        (replace_service(in().services[0], 200, 65534),
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 1))),
    ROW("services", "port service: second of two bad", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] vlan_service[1] is not valid, Input error!\n",
        (services(2), in().services[1].vlan_action[1].new_vid = 5000,
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 2))),
    ROW("services", "port service: 5 up clauses", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] vlan_service[0] is not valid, Input error!\n",
        (services(1), in().services[0].up_clauses_num = 5,
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 1))),
    ROW("services", "port service: 145 tunnels", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] vlan_service[0] is not valid, Input error!\n",
        (services(1), in().services[0].vlan_tunnel_num = 145,
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 1))),
    ROW("services", "port service: range top 4096", Message, W(add_port_vlan_service), -4,
        "Error: switch_vro40735_add_port_vlan_service line,#\r\n[switch_vro40735_add_port_vlan_service #] vlan_service[0] is not valid, Input error!\n",
        (services(1), in().services[0].up_clauses_num = 1,
         in().services[0].up_clauses[0].field_type = SWITCH_FIELD_SVLAN,
         in().services[0].up_clauses[0].field_op = SWITCH_OP_AT_MOST,
         in().services[0].up_clauses[0].field_value.svlan = 4096,
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 1))),
    ROW("services", "port service: 3 actions", Message, W(add_port_vlan_service), -1,
        "switch_convert_vlan_for_service:#, vlan action number 3 no supported!\nError: switch_vro40735_add_port_vlan_service line,#\r\nswitch_vro40735_add_port_vlan_service#, vlan operation not support \n",
        (services(1), in().services[0].vlan_action_num = 3,
         qmdrv_switch_add_port_vlan_service(0, 2, in().services.data(), 1))),
    ROW("services", "port delete: port 0", Message, W(delete_oltqinq_service_by_port), -1, "",
        qmdrv_switch_delete_oltqinq_service_by_port(0, 0)),
    ROW("services", "port delete: volt 8", Message, W(delete_oltqinq_service_by_port), -4,
        "Error: switch_vro40735_delete_oltqinq_service_by_port line,#\r\n[switch_vro40735_delete_oltqinq_service_by_port #] volt=8 Input error!\n",
        qmdrv_switch_delete_oltqinq_service_by_port(8, 2)),
    ROW("services", "pon volt: port 17", Fail, W(set_ponvolt_service), -1, "",
        qmdrv_switch_set_ponvolt_service(17, 0, 0)),
    ROW("services", "pon volt: volt 8", Fail, W(set_ponvolt_service), -4,
        "Error: switch_vro40735_set_ponvolt_service line,#\r\n[switch_vro40735_set_ponvolt_service #] volt=8 Input error!\n",
        qmdrv_switch_set_ponvolt_service(1, 0, 8)),
    ROW("services", "onu volt: onu 0", Fail, W(set_onuvolt_service), -4,
        "Error: switch_vro40735_set_onuvolt_service line,#\r\n[switch_vro40735_set_onuvolt_service #] onu_id=0 volt=0 Input error!\n",
        qmdrv_switch_set_onuvolt_service(1, 0, 0, 0)),
    ROW("services", "onu volt: onu 129", Fail, W(set_onuvolt_service), -4,
        "Error: switch_vro40735_set_onuvolt_service line,#\r\n[switch_vro40735_set_onuvolt_service #] onu_id=129 volt=0 Input error!\n",
        qmdrv_switch_set_onuvolt_service(1, 129, 0, 0)),
    ROW("services", "onu volt: port 17", Fail, W(set_onuvolt_service), -4,
        "[switch_vro40735_set_onuvolt_service #] port map failed\n", qmdrv_switch_set_onuvolt_service(17, 2, 0, 0)),
    ROW("services", "onu volt: volt 8", Fail, W(set_onuvolt_service), -4,
        "Error: switch_vro40735_set_onuvolt_service line,#\r\n[switch_vro40735_set_onuvolt_service #] onu_id=2 volt=8 Input error!\n",
        qmdrv_switch_set_onuvolt_service(1, 2, 0, 8)),
    ROW("services", "onu service: port 0", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #], port_no = 0, Input error!\n",
        qmdrv_switch_add_onu_vlan_service(0, 0, onu_request(2, 1))),
    ROW("services", "onu service: port 17", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #], port_no = 17, Input error!\n",
        qmdrv_switch_add_onu_vlan_service(0, 17, onu_request(2, 1))),
    ROW("services", "onu service: volt 8", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #], volt_id = 8, Input error!\n",
        qmdrv_switch_add_onu_vlan_service(8, 1, onu_request(2, 1))),
    ROW("services", "onu service: null", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #], request is NULL, Input error!\n",
        qmdrv_switch_add_onu_vlan_service(0, 1, nullptr)),
    ROW("services", "onu service: onu 0", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #] Input error for total services num:1 onu_id:0!\r\n",
        qmdrv_switch_add_onu_vlan_service(0, 1, onu_request(0, 1))),
    ROW("services", "onu service: onu 129", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #] Input error for total services num:1 onu_id:129!\r\n",
        qmdrv_switch_add_onu_vlan_service(0, 1, onu_request(129, 1))),
    ROW("services", "onu service: 145 tunnels", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #] Input error for total services num:145 onu_id:2!\r\n",
        (onu_request(2, 2), reinterpret_cast<onu_vlan_service *>(in().onu.data())->services[0].vlan_tunnel_num = 100,
         reinterpret_cast<onu_vlan_service *>(in().onu.data())->services[1].vlan_tunnel_num = 45,
         qmdrv_switch_add_onu_vlan_service(0, 1, reinterpret_cast<onu_vlan_service *>(in().onu.data())))),
    ROW("services", "onu service: 145 services", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #] Input error for onu_service_num:145 onu_id:2!\r\n",
        qmdrv_switch_add_onu_vlan_service(0, 1, onu_request(2, 145))),
    ROW("services", "onu service: S-VLAN 4096", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #], services[0] is not valid, Input error!\n",
        (onu_request(2, 1)->services[0].vlan_action[1].new_vid = 4096,
         qmdrv_switch_add_onu_vlan_service(0, 1, reinterpret_cast<onu_vlan_service *>(in().onu.data())))),
    ROW("services", "onu service: tunnel 4096", Message, W(add_onu_vlan_service), -4,
        "[switch_vro40735_add_onu_vlan_service #], services[0] is not valid, Input error!\n",
        (onu_request(2, 1)->services[0].vlan_tunnel_id[0] = 4096,
         qmdrv_switch_add_onu_vlan_service(0, 1, reinterpret_cast<onu_vlan_service *>(in().onu.data())))),
    ROW("services", "onu service: 3 actions", Message, W(add_onu_vlan_service), -1,
        "switch_convert_vlan_for_service:#, vlan action number 3 no supported!\nswitch_vro40735_add_onu_vlan_service#, vlan operation not support \r\n",
        (onu_request(2, 1)->services[0].vlan_action_num = 3,
         qmdrv_switch_add_onu_vlan_service(0, 1, reinterpret_cast<onu_vlan_service *>(in().onu.data())))),
    ROW("services", "onu delete: port 0", Message, W(delete_onuqinq_service_by_onu), -1,
        "Error: switch_vro40735_delete_onuqinq_service_by_onu line,#\r\nport_no para error! port_no=0\n",
        qmdrv_switch_delete_onuqinq_service_by_onu(0, 0, 2)),
    ROW("services", "onu delete: onu 129", Message, W(delete_onuqinq_service_by_onu), -1,
        "Error: switch_vro40735_delete_onuqinq_service_by_onu line,#\r\nswitch_vro40735_delete_onuqinq_service_by_onu#, onu id 129 error \n",
        qmdrv_switch_delete_onuqinq_service_by_onu(0, 1, 129)),
    ROW("services", "onu delete: volt 8", Message, W(delete_onuqinq_service_by_onu), -4,
        "[switch_vro40735_delete_onuqinq_service_by_onu #] volt=8 Input error!\n",
        qmdrv_switch_delete_onuqinq_service_by_onu(8, 1, 2)),
    ROW("services", "onu transparent: not supported", Message, W(add_onu_transparent_service), -1,
        "[switch_vro_set_transparent #] not supported\r\n", qmdrv_switch_add_onu_transparent_service(0, 1, 100)),
    ROW("services", "onu transparent delete: not supported", Message, W(delete_onu_transparent_service), -1,
        "[switch_vro_del_transparent #] not supported\r\n", qmdrv_switch_delete_onu_transparent_service(0, 1, 100)),
    ROW("services", "vlan info by flow: not supported", Direct, W(get_vlan_info_by_flow), -1,
        "[switch_vro40735_get_vlan_info_by_flow #] not supported\r\n",
        qmdrv_switch_get_vlan_info_by_flow(0, 1, 2, 100, nullptr, nullptr)),
    ROW("services", "dn vlan info by flow: not supported", Direct, W(get_dn_vlan_info_by_flow), -1,
        "[switch_vro40735_get_dn_vlan_info_by_flow #] not supported\r\n",
        qmdrv_switch_get_dn_vlan_info_by_flow(0, 1, 2, 100, nullptr)),
    ROW("services", "tunnel forward: not supported", Fail, W(set_tunnel_id_forward), -1,
        "[switch_vro40735_set_tunnel_id_forward #] not supported\r\n",
        qmdrv_switch_set_tunnel_id_forward(1, 2, 100, 1)),
    ROW("services", "learn flag: port 17", Fail, W(set_transparent_flow_learn_flag), -4,
        "[switch_vro40735_set_transparent_flow_learn_flag #] volt=0 port_no=17 onu_id=2 tunnel=100 flag=0 Input error!\r\n",
        qmdrv_switch_set_transparent_flow_learn_flag(0, 17, 2, 100, 0)),
    ROW("services", "learn flag: onu 0", Fail, W(set_transparent_flow_learn_flag), -4,
        "[switch_vro40735_set_transparent_flow_learn_flag #] volt=0 port_no=1 onu_id=0 tunnel=100 flag=0 Input error!\r\n",
        qmdrv_switch_set_transparent_flow_learn_flag(0, 1, 0, 100, 0)),
    ROW("services", "learn flag: tunnel 4096", Fail, W(set_transparent_flow_learn_flag), -4,
        "[switch_vro40735_set_transparent_flow_learn_flag #] volt=0 port_no=1 onu_id=2 tunnel=4096 flag=0 Input error!\r\n",
        qmdrv_switch_set_transparent_flow_learn_flag(0, 1, 2, 4096, 0)),
    ROW("services", "learn flag: flag 2", Fail, W(set_transparent_flow_learn_flag), -4,
        "[switch_vro40735_set_transparent_flow_learn_flag #] volt=0 port_no=1 onu_id=2 tunnel=100 flag=2 Input error!\r\n",
        qmdrv_switch_set_transparent_flow_learn_flag(0, 1, 2, 100, 2)),
    ROW("services", "learn flag: volt 8", Fail, W(set_transparent_flow_learn_flag), -4,
        "[switch_vro40735_set_transparent_flow_learn_flag #] volt=8 port_no=1 onu_id=2 tunnel=100 flag=0 Input error!\r\n",
        qmdrv_switch_set_transparent_flow_learn_flag(8, 1, 2, 100, 0)),
    ROW("services", "learn flag: no flow on the tunnel", Fail, W(set_transparent_flow_learn_flag), -7,
        "[switch_vro40735_set_transparent_flow_learn_flag #] port_no=1 onu_id=2: no flow on tunnel 999\r\n",
        qmdrv_switch_set_transparent_flow_learn_flag(0, 1, 2, 999, 0)),
    ROW("services", "transparent: port 0", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #], port_no = 0, Input error!\n",
        qmdrv_switch_add_transparent_service(0, 0, 2, elems(1), 1, 0, 0)),
    ROW("services", "transparent: port 17", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #], port_no = 17, Input error!\n",
        qmdrv_switch_add_transparent_service(0, 17, 2, elems(1), 1, 0, 0)),
    ROW("services", "transparent: volt 8", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #], volt_id = 8, Input error!\n",
        qmdrv_switch_add_transparent_service(8, 1, 2, elems(1), 1, 0, 0)),
    ROW("services", "transparent: onu 0", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #] onu_id=0 num=1 Input error!\n",
        qmdrv_switch_add_transparent_service(0, 1, 0, elems(1), 1, 0, 0)),
    ROW("services", "transparent: onu 129", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #] onu_id=129 num=1 Input error!\n",
        qmdrv_switch_add_transparent_service(0, 1, 129, elems(1), 1, 0, 0)),
    ROW("services", "transparent: null", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #], elements is NULL, Input error!\n",
        qmdrv_switch_add_transparent_service(0, 1, 2, nullptr, 1, 0, 0)),
    ROW("services", "transparent: 145", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #] onu_id=2 num=145 Input error!\n",
        qmdrv_switch_add_transparent_service(0, 1, 2, elems(145), 145, 0, 0)),
    ROW("services", "transparent: C-VLAN 4096", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #] tunnel_id = 300 cvlan = 4096 svlan = 65535 Input error!\n",
        qmdrv_switch_add_transparent_service(0, 1, 2, elems(1, 4096), 1, 0, 0)),
    ROW("services", "transparent: S-VLAN 65534", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #] tunnel_id = 300 cvlan = 100 svlan = 65534 Input error!\n",
        qmdrv_switch_add_transparent_service(0, 1, 2, elems(1, 100, 65534), 1, 0, 0)),
    ROW("services", "transparent: tunnel 4096", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #] tunnel_id = 4096 cvlan = 65535 svlan = 65535 Input error!\n",
        qmdrv_switch_add_transparent_service(0, 1, 2, elems(1, kNone, kNone, 4096), 1, 0, 0)),
    ROW("services", "transparent: last of two bad", Fail, W(add_transparent_service), -4,
        "[switch_vro40735_add_transparent_service #] tunnel_id = 301 cvlan = 4096 svlan = 65535 Input error!\n",
        (elems(2), in().elems[1].in_cvlan.vid = 4096,
         qmdrv_switch_add_transparent_service(0, 1, 2, in().elems.data(), 2, 0, 0))),
    ROW("services", "transparent: another ONU's tunnel", Fail, W(add_transparent_service), -6,
        "[switch_vro40735_add_transparent_service #] tunnel_id = 101 belongs to onu 2 of port 1, refused\r\n",
        qmdrv_switch_add_transparent_service(0, 1, 3, elems(1, 100, kNone, 101), 1, 0, 0)),
    ROW("services", "transparent: another ONU's tunnel, second element", Fail, W(add_transparent_service), -6,
        "[switch_vro40735_add_transparent_service #] tunnel_id = 100 belongs to onu 2 of port 1, refused\r\n",
        (in().elems[0] = elem(300, kNone), in().elems[1] = elem(100, 300),
         qmdrv_switch_add_transparent_service(0, 1, 3, in().elems.data(), 2, 0, 0))),
    ROW("services", "transparent delete: onu 129", Fail, W(del_transparent_service), -4,
        "[switch_vro40735_del_transparent_service #], onu_id = 129, Input error!\n",
        qmdrv_switch_del_transparent_service(0, 1, 129, 0)),
    ROW("services", "transparent delete: port 17", Fail, W(del_transparent_service), -4,
        "[switch_vro40735_del_transparent_service #], port_no = 17, Input error!\n",
        qmdrv_switch_del_transparent_service(0, 17, 2, 0)),
    ROW("services", "transparent delete: volt 8", Fail, W(del_transparent_service), -4,
        "[switch_vro40735_del_transparent_service #], volt_id = 8, Input error!\n",
        qmdrv_switch_del_transparent_service(8, 1, 2, 0)),
    ROW("services", "private: null", Fail, W(add_onu_private_communicate_service), -4,
        "[switch_vro40735_add_onu_private_communicate_service #], services is NULL, Input error!\n",
        qmdrv_switch_add_onu_private_communicate_service(0, 1, 2, nullptr, 1)),
    ROW("services", "private: 129", Fail, W(add_onu_private_communicate_service), -4,
        "[switch_vro40735_add_onu_private_communicate_service #] onu_id=2 num=129 Input error!\n",
        qmdrv_switch_add_onu_private_communicate_service(0, 1, 2, privates(129), 129)),
    ROW("services", "private: vlan 0", Fail, W(add_onu_private_communicate_service), -4,
        "[switch_vro40735_add_onu_private_communicate_service #] vlan_id=0 tunnel_id=400 Input error!\n",
        qmdrv_switch_add_onu_private_communicate_service(0, 1, 2, privates(1, 0), 1)),
    ROW("services", "private: vlan 4096", Fail, W(add_onu_private_communicate_service), -4,
        "[switch_vro40735_add_onu_private_communicate_service #] vlan_id=4096 tunnel_id=400 Input error!\n",
        qmdrv_switch_add_onu_private_communicate_service(0, 1, 2, privates(1, 4096), 1)),
    ROW("services", "private: tunnel 4096", Fail, W(add_onu_private_communicate_service), -4,
        "[switch_vro40735_add_onu_private_communicate_service #] vlan_id=4000 tunnel_id=4096 Input error!\n",
        qmdrv_switch_add_onu_private_communicate_service(0, 1, 2, privates(1, 4000, 4096), 1)),
    ROW("services", "private: onu 129", Fail, W(add_onu_private_communicate_service), -4,
        "[switch_vro40735_add_onu_private_communicate_service #] onu_id=129 num=1 Input error!\n",
        qmdrv_switch_add_onu_private_communicate_service(0, 1, 129, privates(1), 1)),
    ROW("services", "private delete: port 0", Fail, W(del_onu_private_communicate_service), -4,
        "[switch_vro40735_del_onu_private_communicate_service #], port_no = 0, Input error!\n",
        qmdrv_switch_del_onu_private_communicate_service(0, 0, 2)),
    ROW("services", "smac filter get: vlan 4096", Direct, W(vlan_get_l2_smac_filter_enable), -4,
        "[switch_vro40735_vlan_get_l2_smac_filter_enable #] In Param Invalid. Mode:# VoltID:# Vlan:# Enable Addr:@ \r\n",
        qmdrv_switch_vlan_get_l2_smac_filter_enable(1, 0, 4096, &in().word)),
    ROW("services", "smac filter get: null", Direct, W(vlan_get_l2_smac_filter_enable), -4, "",
        qmdrv_switch_vlan_get_l2_smac_filter_enable(1, 0, 100, nullptr)),
    ROW("services", "smac filter get: volt 8", Direct, W(vlan_get_l2_smac_filter_enable), -4,
        "[switch_vro40735_vlan_get_l2_smac_filter_enable #] In Param Invalid. Mode:# VoltID:# Vlan:# Enable Addr:@ \r\n",
        qmdrv_switch_vlan_get_l2_smac_filter_enable(1, 8, 100, &in().word)),
    ROW("services", "smac filter set: vlan 4096", Direct, W(vlan_set_l2_smac_filter_enable), -4,
        "[switch_vro40735_vlan_set_l2_smac_filter_enable #] In Param Invalid. Mode:# VoltID:# Vlan:# Enable:# \r\n",
        qmdrv_switch_vlan_set_l2_smac_filter_enable(1, 0, 4096, 1)),
    ROW("services", "smac filter set: enable 2", Direct, W(vlan_set_l2_smac_filter_enable), -4,
        "[switch_vro40735_vlan_set_l2_smac_filter_enable #] In Param Invalid. Mode:# VoltID:# Vlan:# Enable:# \r\n",
        qmdrv_switch_vlan_set_l2_smac_filter_enable(1, 0, 100, 2)),
    ROW("services", "vs vlan used: volt 8", Direct, nullptr, -4,
        "[qmdrv_switch_vro40735_get_vsvlan_used_info #] Input Param Err! VoltID:# VlanID:# or p_Used is Null \r\n",
        qmdrv_switch_vro40735_get_vsvlan_used_info(8, 100, &in().byte)),
    ROW("services", "vs vlan used: null", Direct, nullptr, -4,
        "[qmdrv_switch_vro40735_get_vsvlan_used_info #] Input Param Err! VoltID:# VlanID:# or p_Used is Null \r\n",
        qmdrv_switch_vro40735_get_vsvlan_used_info(0, 100, nullptr)),

    // ---- parsers of the command line
    ROW("parsers", "mac: null", Direct, nullptr, -1, "", str_to_mac(nullptr, in().mac)),
    ROW("parsers", "mac: not hex", Direct, nullptr, -1, "", str_to_mac(text("00112233zz55"), in().mac)),
    ROW("parsers", "hex: null", Direct, nullptr, -4, "", _StringToHex(&in().word, nullptr)),
    ROW("parsers", "hex mac: 16 characters", Direct, nullptr, -4, "",
        _StringToHexMac(in().mac, text("00-11-22-33-44-5"))),
    ROW("parsers", "hex mac: null", Direct, nullptr, -4, "", _StringToHexMac(in().mac, nullptr)),
    ROW("parsers", "ip: three parts", Direct, nullptr, -4, "", _IpStringToAddr(&in().word, text("10.0.1"))),
    ROW("parsers", "ip: null", Direct, nullptr, -4, "", _IpStringToAddr(&in().word, nullptr)),
};

// The loops of the test, the list of families and the coverage check all read the rows through
// here, so they can't disagree about what the table holds.
const std::vector<Row> &table() {
    // The size is taken from the array itself, so adding a row needs no count to be changed. The
    // vector is built once, on first use; the copied rows point to string literals and functions,
    // which last as long as the program.
    static const std::vector<Row> rows(std::begin(kRows), std::end(kRows));
    return rows;
}

// ------------------------------------------------------------ shell lines

struct ShellRow {
    // The same "shell" in each row of this table, which makes the command lines one more family
    // with its own test next to the ones of kRows.
    const char *family;
    // The shell node the line is typed in. Commands belong to a node, so the FDB listings need the
    // FDB node while the other lines run in the switch node.
    int node;
    // The full command as a user would type it. Numbers that must be refused still have to parse
    // as arguments of the command, since the row expects the handler's own answer and not the
    // shell's complaint about an unknown command.
    const char *line;
    int result;          // the line's result
    const char *output;  // what the session shows ('#' any number)
    const char *console; // what the library prints, when a call it makes refuses
};

// Short form for a line that the handler refuses by itself: the user sees the message, and the
// library prints nothing. Rows that need another node or expect library text are written out in
// full.
#define SHELL(line, output)                                                                                            \
    ShellRow { "shell", HOST_SHELL_NODE_SWITCH, line, CMD_WARNING, output, "" }
// A handler's "Input error!", which the shell follows with the command's syntax.
#define kInputError "Input error!\r\n% Syntax: ~\r\n"

// Two kinds of refusal are covered. Mostly the handler checks the value and answers with
// kInputError. In the rows with console text it passes the value on: for port_rate 99 the library
// prints "ret = -4", the wrapper answers -1, and the session shows "ret = -1".
const std::vector<ShellRow> &shell_table() {
    // Long commands are split into adjacent string literals, which the compiler joins into one
    // line. The blank at the end of each piece is needed to keep the words apart.
    static const std::vector<ShellRow> rows = {
        SHELL("show flow_info flowid 16384", kInputError),
        SHELL("show vlan_info 8 100", kInputError),
        SHELL("show vlan_info 0 4096", kInputError),
        SHELL("show bind_onu_transparent 17 1", kInputError),
        SHELL("show bind_onuqinq 0 1", kInputError),
        SHELL("show bind_ponqinq 17", kInputError),
        SHELL("show flow_in_vlan 8 100", kInputError),
        {"shell", HOST_SHELL_NODE_FDB, "show fdb_switch portno 1 8", CMD_WARNING, kInputError, ""},
        SHELL("show stats_switch flow 16384 display", kInputError),
        SHELL("show stats_switch vlan 8 100 display", kInputError),
        SHELL("show stats_switch portno 17 2 flag 0", kInputError),
        SHELL("set flow 16384 max_mac_num 10", kInputError),
        SHELL("set switch multicast add volt 8 vlan 100 group_mac 01005e010203 pon 1 tunnel 4095", kInputError),
        SHELL("set switch multicast add volt 0 vlan 4096 group_mac 01005e010203 pon 1 tunnel 4095", kInputError),
        SHELL("set switch multicast add volt 0 vlan 100 group_mac 01005e010203 pon 17 tunnel 4095", kInputError),
        SHELL("set switch multicast add volt 0 vlan 100 group_mac 01005e010203 pon 1 tunnel 4096", kInputError),
        SHELL("set switch multicast add hardware volt 0 vlan 0 group_mac 01005e010203", kInputError),
        SHELL("set security ip_bind veip_index 0 17 2 1 10.0.0.1 24", kInputError),
        {"shell", HOST_SHELL_NODE_SWITCH, "set switch port_rate 99 port_tpye 1g egress 100 100", CMD_WARNING,
         "set port rate failed, ret = -1\r\n\r\n",
         "switch_vro40735_set_port_egress_ratelimit:# rate=100,burst=100\r\n"
         "[switch_vro40735_set_port_egress_ratelimit #] port map failed\n"
         "qmdrv_switch_set_port_egress_ratelimit#, ret = -4 \n"},
        SHELL("set switch onu_q_rate downstream 17 1 0 100 100", kInputError),
        SHELL("show igmp info 8 100 01005e010203", kInputError),
        SHELL("set switch flow_vlanopera_test flowid 16384 rm_rule 0 add_rule 1 incvlan 100 insvlan 100 "
              "outcvlan 100 outsvlan 100",
              kInputError),
        SHELL("set switch gemport_vlanopera_test pon 17 tunnelid 100 rm_rule 0 add_rule 1 incvlan 100 "
              "insvlan 100 outcvlan 100 outsvlan 100",
              kInputError),
        SHELL("set switch gemport_vlanopera_test pon 1 tunnelid 100 rm_rule 0 add_rule 1 incvlan 4096 "
              "insvlan 100 outcvlan 100 outsvlan 100",
              kInputError),
        SHELL("set switch gemport_vlanopera_test pon 1 tunnelid 101 rm_rule 0 add_rule 1 incvlan 100 "
              "insvlan 100 outcvlan 100 outsvlan 4096",
              kInputError),
        SHELL("set switch flow_vlanopera_test flowid 0 rm_rule 0 add_rule 1 incvlan 100 insvlan 4096 "
              "outcvlan 100 outsvlan 100",
              kInputError),
        {"shell", HOST_SHELL_NODE_FDB, "show fdb_switch portno 17 0", CMD_WARNING,
         "get fdb entries failed, ret = -1\r\n\r\n",
         "[switch_vro40735_get_port_fdb_entries #] port_no para error! port_no = 17 \r\n"
         "qmdrv_switch_get_port_fdb_entries#, ret = -4 \n"},
        SHELL("switch test vlanservice 1 200 100 100 200", "para no error ,onu_id = 200 \r\n"),
        SHELL("set olt_qinq volt 0 pon 17 tunnelID 100 vlan_translate count 1 old_mode increase old_start 100 "
              "new_mode increase new_start 200 onu_type 1g1g",
              kInputError),
        SHELL("set switch performace_test pon 17 onu 1 tunnelid 0 vlan 0 srcMac 001122334455", kInputError),
        {"shell", HOST_SHELL_NODE_SWITCH, "set mc stat_enable 0 100 99 0 01005e010203 1", CMD_WARNING,
         "set multicast statistics failed, ret = -1\r\n\r\n",
         "[switch_vro40735_multicast_set_stat_on_mcast_enable #] Input error for volt=0 vlan=100 port_no=99 "
         "mac=@\r\nqmdrv_switch_multicast_set_stat_on_mcast_enable#, ret = -4 \n"},
        SHELL("find mac 0011zz", kInputError),
    };
    return rows;
}

// ------------------------------------------------------------ the card

int32_t swallow(uint32_t, uint32_t, uint8_t *, uint32_t, void *) { return 0; }

// The processor's state, without the call counters.
nlohmann::json processor_state() {
    // Takes the state as text and parses it again, which gives an independent copy. Later changes
    // in the simulator can't reach a snapshot already taken.
    nlohmann::json j = nlohmann::json::parse(npd_sim::dump_json(-1));
    // Queries are allowed and raise these counters, so leaving them in would make a harmless read
    // look like a change. The counters are judged separately in changing_calls.
    j.erase("calls");
    return j;
}

// Where two states differ first ("" when they do not), as a path of keys.
// The running configuration the journal keeps, as its text.
std::string running_config() {
    // First call of two: with no buffer it is made for the length alone, and its result is ignored
    // for that reason. The second call fetches the text and has to succeed.
    uint32_t length = 0;
    (void)qmdrv_switch_journal_running_config(nullptr, 0, &length);
    // One byte more than the length, and the full size is passed below, which leaves room for a
    // terminating zero. An empty configuration gives a buffer of one byte.
    std::string text(length + 1, '\0');
    EXPECT_EQ(qmdrv_switch_journal_running_config(text.data(), static_cast<uint32_t>(text.size()), &length), 0);
    // Cuts off the spare byte. Without this the string would end in a zero character that shows up
    // in comparisons and messages.
    text.resize(length);
    return text;
}

// Walks both values together and returns at the first difference, building the path on the way
// down: if the third item of key x goes from 1 to 2, the answer is ".x[2]: 1 -> 2". Equal values
// give an empty string, so the caller can compare with "" and get the path in the failure message.
std::string first_difference(const nlohmann::json &a, const nlohmann::json &b, const std::string &at = "") {
    // Handles plain values and values of different kinds. Comparing with == even when the types
    // differ matters for numbers: the JSON library keeps signed and unsigned integers as separate
    // types, and a 1 of either type counts as equal.
    if (a.type() != b.type() || (!a.is_object() && !a.is_array()))
        return a == b ? "" : at + ": " + a.dump() + " -> " + b.dump();
    // Items are compared by position up to the shorter length, and the lengths only after that. If
    // [1, 2] becomes [1, 9, 2], the report is "[1]: 2 -> 9"; an item added at the end is reported
    // as a change of count.
    if (a.is_array()) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            std::string d = first_difference(a[i], b[i], at + "[" + std::to_string(i) + "]");
            if (!d.empty())
                return d;
        }
        // Reached when the common part is equal. Items were then added or removed at the end, and
        // the two counts are what is left to report.
        return a.size() == b.size()
                   ? ""
                   : at + ": " + std::to_string(a.size()) + " -> " + std::to_string(b.size()) + " items";
    }
    // Goes through the keys of the old state, finding removed ones and those with a changed value.
    // The contains() test comes first, because indexing a const JSON object with a missing key is
    // not allowed.
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (!b.contains(it.key()))
            return at + "." + it.key() + " removed";
        std::string d = first_difference(it.value(), b[it.key()], at + "." + it.key());
        if (!d.empty())
            return d;
    }
    // The loop above can't see a key that exists in the new state alone, such as a table entry
    // that a refused call created. This second pass finds it.
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            return at + "." + it.key() + " added";
    // Both objects have the same keys with equal values.
    return "";
}

// Calls made since `before` that are not queries.
std::vector<std::string> changing_calls(const std::map<std::string, uint64_t> &before) {
    // Catches what a comparison of states can't: a call that writes a value already there, or one
    // that changes something and puts it back. Such a call leaves the state equal and still counts
    // as touching the processor.
    std::vector<std::string> out;
    for (const auto &[name, n] : npd_sim::call_counts()) {
        // A function that had not been called before the row may be absent from the earlier map;
        // its old count is then 0, so the very first call of a function is noticed.
        auto it = before.find(name);
        const uint64_t was = it == before.end() ? 0 : it->second;
        if (n == was)
            continue;
        // Queries are recognised by name: "_Get" or "_Check" anywhere in it, with that capital
        // letter. Any other name counts as a change, so a new kind of query shows up as a failure
        // until it is added here.
        if (name.find("_Get") != std::string::npos || name.find("_Check") != std::string::npos)
            continue;
        // The number is the difference, not the total: a count that went from 3 to 5 is reported
        // as "x2".
        out.push_back(name + " x" + std::to_string(n - was));
    }
    return out;
}

// The parameter is the name of a family. There is one test body, so the card is started and
// provisioned once for each family and all its rows run against that same card. This is why each
// row is checked separately: damage by one row would otherwise appear under the name of a later
// one.
class BadInput : public ::testing::TestWithParam<std::string> {
protected:
    // Order matters: the services can be added only to a card that is running. The rows depend on
    // both steps, as several of them name tunnels, ports and ONUs that provision() has set up.
    void SetUp() override {
        start_card_on_manual_clock();
        // A fatal assertion inside a helper leaves only that helper. This line turns such a
        // failure into a return from SetUp, so provisioning is not tried on a card that did not
        // start. googletest then skips the test body as well.
        ASSERT_FALSE(HasFatalFailure());
        provision();
    }
    // Each row checks the locks too. This last check also covers provisioning and whatever happens
    // after the last row.
    void TearDown() override { EXPECT_EQ(bep_sim::locks_held(), 0u); }

    // A few services for a refused call to damage: two tunnels of ONU 2 on
    // PON 1 (one of them behind an IP binding), a port service stacking
    // S-VLAN 500 on PON 2 with a tunnel of ONU 3 under it and its SC-VLAN
    // pair, a multicast group, a user ACL, an ONU shaper and a handler.
    void provision() {
        // Tunnel 100 takes any VLAN and tunnel 101 takes C-VLAN 100, both for ONU 2. The rows that
        // offer these tunnels to ONU 3 expect -6 and a message naming ONU 2 of port 1, so changing
        // the numbers here means changing those rows.
        switch_transparent_elem pon1[2] = {elem(100, kNone, kNone, 1), elem(101, 100, kNone, 2)};
        ASSERT_EQ(qmdrv_switch_add_transparent_service(0, 1, 2, pon1, 2, 0, 0), 0);
        // Zeroed first, so that fields stack_service may not set have a defined value. A local
        // record is used, leaving the shared array of in() to the rows.
        switch_vlan_xlate_profile stack{};
        stack_service(stack, kNone, 500);
        ASSERT_EQ(qmdrv_switch_add_port_vlan_service(0, 2, &stack, 1), 0);
        // On the port that has just been given its stacking service. The tunnel number 200 and the
        // C-VLAN 200 are separate values that happen to be equal.
        switch_transparent_elem pon2[1] = {elem(200, 200, kNone, 1)};
        ASSERT_EQ(qmdrv_switch_add_transparent_service(0, 2, 3, pon2, 1, 0, 0), 0);
        // Joins the S-VLAN of the port service with the C-VLAN of the tunnel. The forwarding rows
        // address the same port 2 and ONU 3, so a bad list that got past its checks would disturb
        // this live pair.
        switch_scvlan_t pair{500, 200};
        ASSERT_EQ(qmdrv_switch_set_scvlan_forward_info(0, 2, 3, 1, &pair), 0);
        // Port 1, ONU 2 and index 2 are the very place the binding rows address. An unbind or a
        // spoof setting that is not refused would therefore change this entry and show up in the
        // comparison.
        ASSERT_EQ(qmdrv_switch_fdb_ip_addr_bind_by_veip_index(0, 1, 2, 2, ips(1), 1), 0);
        // The same volt, port, tunnel, group and VLAN as in the join and leave rows, which replace
        // one of them by a bad value. A leave that ignored its bad argument would have this member
        // to remove.
        ASSERT_EQ(qmdrv_switch_add_port_into_multicast_group(0, 1, 4095, kGroupMac, 100), 0);
        // Port type 0 and the one-clause rule are also what the ACL rows build on, so the card
        // holds a real rule while they try to set or delete bad ones.
        ASSERT_EQ(qmdrv_switch_set_acl(0, port_info(0), acl(1, 1)), 0);
        // Gives ONU 2 on PON 1 a shaper, which the QoS rows for that ONU, such as the one with a
        // null rate, must leave as it is.
        ASSERT_EQ(qmdrv_switch_set_onu_shaper(0, 1, 2, 0, 0, rate()), 0);
        // Registered at priority 5, the priority at which the "rx handler: null" row offers a null
        // handler. That call must be refused without displacing this one.
        ASSERT_EQ(qmdrv_switch_reg_rx_handle(0, 5, swallow), 0);
    }

    // Common to both kinds of row. For a shell line the text passed as console is what the session
    // showed, and the library's own output is matched by the caller. Both expectations are
    // non-fatal, so a wrong result and a wrong text are reported together.
    void check(const std::string &what, int32_t got, int32_t want, const std::string &console,
               const std::string &allowed) {
        EXPECT_EQ(got, want) << what;
        // regex_match needs the pattern to cover the whole text. A search would accept additional
        // output before or after the allowed text, and an empty pattern would then accept
        // anything.
        EXPECT_TRUE(std::regex_match(console, std::regex(pattern(allowed))))
            << what << "\n  printed: [" << visible(console) << "]\n  allowed: [" << visible(allowed) << "]";
    }
};

// For each row of the family: take a snapshot, make the call, compare everything. The rows are not
// separate tests, because starting a card for each one would be repeated work; the label in the
// trace tells them apart.
TEST_P(BadInput, RefusedWithNothingChanged) {
    const std::string family = GetParam();
    // Opened before the first snapshot and shared by all shell lines, so whatever opening a
    // session changes in the library is not blamed on a row.
    shell_sim::Session session;
    // Guards against a test that passes because it ran nothing; see the last expectation of this
    // test.
    size_t rows = 0;
    // The journal records a refused call by design: its memory is left out,
    // and what it keeps of the card's configuration must stay.
    const std::vector<LibraryImage::Range> journal = {
        LibraryImage::global("g_switch_journal", sizeof g_switch_journal),
        LibraryImage::global("g_switch_journal_ring", sizeof g_switch_journal_ring)};
    // Wraps one row, of either table, between the snapshots and the comparisons. The body is run
    // at once, inside this call, so the lambdas passed in may safely hold references to the row
    // and the session.
    auto run_checked = [&](const std::string &what, const std::function<void()> &body) {
        // Adds the row's label to each failure raised within, including those from helpers such as
        // running_config that do not know which row is running.
        SCOPED_TRACE(what);
        // A full copy for each row and not one for the whole family. A row that did change
        // something fails alone, and the next row is compared with the state as it then is.
        const nlohmann::json state = processor_state();
        const auto calls = npd_sim::call_counts();
        const std::string config = running_config();
        // The last snapshot to be taken. Reading the running configuration goes through the
        // library, and with this order nothing that read might write falls between the image and
        // the row's call.
        const LibraryImage image;
        // A fatal assertion inside the body leaves only the body's lambda. The comparisons below
        // still run, so a row that stops early is examined for damage too.
        body();
        EXPECT_EQ(first_difference(state, processor_state()), "") << what << ": the processor changed";
        // Uses the counters taken before the body. The message below names the first call only,
        // which is enough to find where a refused request got through.
        const auto changed = changing_calls(calls);
        EXPECT_TRUE(changed.empty()) << what << ": " << (changed.empty() ? "" : changed[0]);
        // Compared before the running configuration is read again, for the same reason the image
        // was taken after the first read. The two journal ranges are left out here; the
        // configuration check on the next line covers the part of the journal that must not move.
        EXPECT_EQ(image.difference(journal), "") << what << ": the library's memory changed";
        EXPECT_EQ(running_config(), config) << what << ": the running configuration changed";
        EXPECT_EQ(bep_sim::locks_held(), 0u) << what;
        // Counts rows that were run, whether or not they passed.
        ++rows;
    };
    // Table order is kept. The comparison with r.family is by content, since one side is a
    // std::string.
    for (const Row &r : table()) {
        if (family != r.family)
            continue;
        run_checked(r.what, [&] {
            // Capturing starts just before the call and covers the preparation in the row's
            // expression as well. The helpers print nothing, so what is captured comes from the
            // code under test.
            ConsoleCapture console;
            const int32_t got = r.call();
            // Read while the capture is still active, then restored before the checks, so that the
            // failure messages of googletest go to the real console and not into the captured
            // text.
            const std::string out = console.text();
            console.restore();
            // A copy that can grow, because for a wrapper that prints its own line the row gives
            // the implementation's text only.
            std::string allowed = r.console;
            int32_t want = r.result;
            if (r.via == Via::Message) {
                // Worked through for "set: null port": the row holds the implementation's text and
                // -4. Added to it is "qmdrv_switch_set_acl#, ret = -4 \n", where '#' is the
                // wrapper's line number, and the caller is expected to get -1. The blank before
                // the newline is part of the printed line.
                allowed += std::string(r.name) + "#, ret = " + std::to_string(r.result) + " \n";
                want = -1;
            } else if (r.via == Via::Fail) {
                // The wrapper hides the implementation's number and prints nothing about it, so
                // r.result is not compared for these rows. It tells the reader what the
                // implementation answers; the test itself sees -1.
                want = -1;
            }
            // A Direct row arrives here with its text and result unchanged.
            check(r.what, got, want, out, allowed);
        });
    }
    // Does nothing unless the family is "shell", as no other name appears in that table. For that
    // family the loop above finds no rows instead.
    for (const ShellRow &r : shell_table()) {
        if (family != r.family)
            continue;
        run_checked(r.line, [&] {
            // Set for each line, since the session is shared and the row before may have used
            // another node. A failure here is fatal for this row alone: running the line in the
            // wrong node would test a different command.
            ASSERT_EQ(shell_sim::set_node(session.vty(), r.node), 0);
            // Drops what earlier lines have shown. It comes after the change of node and right
            // before the line, so the output matched below belongs to this line only.
            session.clear();
            // Two outputs are kept apart: what the user sees collects in the session, and what the
            // library prints goes to the console and is captured here.
            ConsoleCapture console;
            const int got = session.run(r.line);
            const std::string out = console.text();
            console.restore();
            check(r.line, got, r.result, session.output(), r.output);
            // Matched separately from the session's text. For most lines the pattern is empty: the
            // handler has to refuse the value before it makes a library call that would print
            // something.
            EXPECT_TRUE(std::regex_match(out, std::regex(pattern(r.console))))
                << r.line << "\n  console: [" << visible(out) << "]\n  allowed: [" << visible(r.console) << "]";
        });
    }
    // The families come from the same tables, so each has at least one row. A count of 0 would
    // mean that the selection in the two loops no longer agrees with families().
    EXPECT_GT(rows, 0u) << "no row of family " << family;
}

// Derived from the tables, so a row with a new family name gets its own test without a change
// elsewhere. The name becomes part of the test's name, and googletest accepts only letters, digits
// and underscores there.
std::vector<std::string> families() {
    std::vector<std::string> out;
    std::set<std::string> seen;
    // insert().second is true only when the name was not yet in the set. The vector keeps the
    // order of first appearance, which a set alone would lose.
    for (const Row &r : table())
        if (seen.insert(r.family).second)
            out.push_back(r.family);
    for (const ShellRow &r : shell_table())
        if (seen.insert(r.family).second)
            out.push_back(r.family);
    return out;
}

// Wrappers without rows, and why: their functions take no outside data
// they could refuse, or they are built elsewhere.
const std::map<std::string, std::string> &without_rows() {
    // Keys are the names without the "qmdrv_switch_" prefix, as the coverage check extracts them.
    // The reason is for the reader: the check asks only whether the key is present. Once a wrapper
    // gets a row its entry here must go, because having both is reported as a failure.
    static const std::map<std::string, std::string> m = {
        {"init", "stages other than 1 and 2 do nothing"},
        {"set_agingtime", "any time is passed to the processor"},
        {"set_volt_mac_learn_limit", "the volt is passed on, the limit clamped"},
        {"set_trust_mode", "every mode stands for 0, 1 or 2"},
        {"set_port_enable", "ports other than the uplink succeed without effect"},
        {"set_manage_vlan_mode", "modes other than 0 and 1 do nothing"},
        {"get_port_multicast_stats", "per-group multicast statistics"},
        {"stat_on_mcast_enable", "no-op"},
        {"stat_on_mcast_disable", "no-op"},
        {"stat_on_mcast_get", "no-op"},
        {"stat_on_mcast_clear", "no-op"},
        {"set_mirror", "no-op"},
        {"add_port_fdb_entry", "no-op"},
        {"delete_port_fdb_entry", "no-op"},
        {"flush_port_fdb_entries", "no-op"},
        {"set_port_mac_learning_mode", "no-op"},
        {"get_port_mac_learning_mode", "no-op"},
        {"get_fdb_by_vlan", "no-op"},
        {"set_port_learn_limit", "no-op"},
        {"set_port_ingress_ratelimit", "no-op"},
        {"get_port_ingress_ratelimit", "no-op"},
        {"get_port_statis", "no-op"},
        {"clear_port_statis", "no-op"},
        {"set_pon_port_isolation", "no-op"},
        {"get_pon_port_isolation", "no-op"},
        {"set_port_vlan_nonisolated", "no-op"},
        {"set_route_connect", "no-op"},
        {"get_port_queue_stats", "no-op"},
        {"get_onu_queue_stats", "no-op"},
        {"delete_onu_vlan_service", "no-op"},
        {"delete_port_vlan_service", "no-op"},
        {"set_softvlan", "no-op"},
        {"set_vlan_tpid", "no-op"},
        {"vro_field_filter", "kept for the host, no arguments"},
        {"vro_field_filter_type", "kept for the host, no arguments"},
        {"vro_onu_service_init", "kept for the host, no arguments"},
    };
    return m;
}

// Needs no card, so it is a plain test outside the fixture. It compares three sets of names: the
// wrappers declared in the header, the ones named by a row, and the ones listed with a reason.
TEST(BadInputTable, CoversEveryWrapper) {
    // Reads the header as text at run time. The path is a macro that has to be supplied from
    // outside this file, and a path that can't be opened stops the test on the next line.
    std::ifstream header(QMDRV_API_HEADER);
    ASSERT_TRUE(header.good());
    std::set<std::string> wrappers;
    // Expects a declaration to start at the beginning of a line, to return int32_t, and to have
    // the name and its opening parenthesis on that line. Parameters may continue on further lines.
    // A declaration laid out in another way is not collected.
    const std::regex decl("^int32_t qmdrv_switch_([a-z0-9_]+)\\(");
    for (std::string line; std::getline(header, line);) {
        std::smatch m;
        // m[1] is the name after the prefix: "int32_t qmdrv_switch_set_acl(" gives "set_acl".
        // Being a set, wrappers holds a name once even if it is declared twice.
        if (std::regex_search(line, m, decl))
            wrappers.insert(m[1]);
    }
    // If the header's layout changed and the expression matched few lines or none, the loop below
    // would have little to check and would pass. A minimum well above zero turns that into a
    // failure.
    ASSERT_GT(wrappers.size(), 100u);
    // Filled from the names given with W(...), whatever the row's Via. Rows with nullptr add
    // nothing, so an exported function called that way does not count as covered.
    std::set<std::string> with_rows;
    for (const Row &r : table())
        if (r.name != nullptr)
            with_rows.insert(std::string(r.name).substr(std::strlen("qmdrv_switch_")));
    // Starts from the header and not from the rows, so a newly declared wrapper fails here until
    // someone adds a row or writes down why there is none.
    for (const std::string &w : wrappers) {
        const bool rows = with_rows.count(w) != 0;
        const bool reason = without_rows().count(w) != 0;
        // Together with the next line this asks for exactly one of the two. Neither means the
        // wrapper was forgotten, and both means the reason is out of date.
        EXPECT_TRUE(rows || reason) << "qmdrv_switch_" << w << " has no row and no reason";
        EXPECT_FALSE(rows && reason) << "qmdrv_switch_" << w << " has rows and a reason";
    }
}

// The last argument names each instance after its family, so the tests read
// Api/BadInput.RefusedWithNothingChanged/acl and so on. A single family can then be selected with
// a googletest filter, which is also what allows each to run in its own process.
INSTANTIATE_TEST_SUITE_P(Api, BadInput, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<std::string> &i) { return i.param; });

} // namespace
