/*
 * Command handlers: the journal (its ring, its file, its status), the
 * running configuration, and "api <call> ...", one command per recorded
 * call, made from the journal's table (switch_journal.h), that performs the
 * call written as a journal line.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qmdrv_switch_journal.h"
#include "switch_common.h"
#include "switch_journal.h"
#include "vro_cli.h"

namespace {

/* The text of a journal call (read or the running configuration) in a temporary buffer; null when none. */
template <typename Read> char *journal_text(Read read, uint32_t *length) {
    for (int tries = 0; tries < 4; ++tries) {
        uint32_t need = 0;
        (void)read(nullptr, 0, &need);
        char *text = static_cast<char *>(malloc(static_cast<size_t>(need) + 64u));
        if (text == nullptr)
            return nullptr;
        if (read(text, need + 64u, length) == QMDRV_OK)
            return text;
        free(text); /* it grew meanwhile */
    }
    return nullptr;
}

/* Writes a text of lines to the session, each line ending in "\r\n". */
void out_lines(struct vty *vty, const char *text, uint32_t length) {
    const char *p = text;
    const char *end = text + length;
    while (p < end) {
        const char *nl = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const size_t n = nl != nullptr ? static_cast<size_t>(nl - p) : static_cast<size_t>(end - p);
        vty_out(vty, "%.*s\r\n", static_cast<int>(n), p);
        p += n + 1;
    }
}

int write_text_file(struct vty *vty, const char *path, const char *text, uint32_t length, const char *what) {
    FILE *f = fopen(path, "w");
    if (f == nullptr) {
        vty_out(vty, "%% cannot write %s (%s)\r\n", path, strerror(errno));
        return CMD_WARNING;
    }
    const bool ok = fwrite(text, 1, length, f) == length;
    if (fclose(f) != 0 || !ok) {
        vty_out(vty, "%% writing %s failed\r\n", path);
        return CMD_WARNING;
    }
    vty_out(vty, "%s written to %s\r\n", what, path);
    return CMD_SUCCESS;
}

int show_ring(struct vty *vty, uint32_t last) {
    uint32_t length = 0;
    char *text = journal_text(
        [last](char *out, uint32_t size, uint32_t *n) { return qmdrv_switch_journal_read(last, out, size, n); },
        &length);
    if (text == nullptr) {
        vty_out(vty, "%% no memory for the journal's lines\r\n");
        return CMD_WARNING;
    }
    out_lines(vty, text, length);
    free(text);
    return CMD_SUCCESS;
}

const char *flush_name(uint32_t flush) {
    return flush == QMDRV_JOURNAL_FLUSH_SYNC ? "sync" : flush == QMDRV_JOURNAL_FLUSH_LINE ? "line" : "buffered";
}

int open_file(struct vty *vty, const char *path, uint32_t size, uint32_t keep, uint32_t flush) {
    const int32_t ret = qmdrv_switch_journal_file(path, size, keep, flush);
    if (ret != QMDRV_OK) {
        qmdrv_journal_status s;
        (void)qmdrv_switch_journal_get_status(&s);
        vty_out(vty, "%% the journal cannot be written to %s (%s)\r\n", path,
                ret == QMDRV_E_PARAM ? "the name is empty or too long" : strerror(s.file_error));
        return CMD_WARNING;
    }
    qmdrv_journal_status s;
    (void)qmdrv_switch_journal_get_status(&s);
    vty_out(vty, "journal file %s: rotated at %u bytes, %u kept, flush %s\r\n", path, s.max_bytes, s.files,
            flush_name(s.flush));
    return CMD_SUCCESS;
}

/* ------------------------------------------------------------ "api <call> ..." */

/* Room for the command strings, help texts and names of the api commands. */
constexpr size_t kApiTextRoom = 65536;
char s_api_text[kApiTextRoom];
struct cmd_element s_api_cmd[swj::SWJ_OP_COUNT];
uint16_t s_api_op[swj::SWJ_OP_COUNT];
uint32_t s_api_count;

bool takes_a_function(const swj::Op &o) {
    for (uint8_t i = 0; i < o.nparams; ++i)
        if (o.params[i].role == swj::Role::FN)
            return true;
    return false;
}

/* Copies a text into the room; null when it does not fit. */
const char *keep_text(size_t &used, swj::Text &t) {
    if (t.failed() || used + t.size() + 1 > kApiTextRoom)
        return nullptr;
    char *p = s_api_text + used;
    memcpy(p, t.c_str(), t.size() + 1);
    used += t.size() + 1;
    return p;
}

/* Builds the records once; false when the room is too small. */
bool build_api_commands() {
    static bool built = false;
    static bool good = false;
    if (built)
        return good;
    built = true;
    size_t used = 0;
    uint32_t n = 0;
    for (uint16_t k = 0; k < swj::op_count(); ++k) {
        const swj::Op &o = swj::op(k);
        if (takes_a_function(o))
            continue;
        char b1[256], b2[4096], b3[128];
        swj::Text syntax(b1, sizeof b1), doc(b2, sizeof b2), name(b3, sizeof b3);
        syntax.put("api ");
        syntax.put(o.name);
        doc.put("Perform one call that changes the card's state, written as in the journal\n");
        doc.put(strncmp(o.name, "switch_", 7) == 0 ? "" : "qmdrv_switch_");
        doc.put(o.name);
        doc.put(o.nparams == 0 ? ", which takes no parameter\n" : ", its parameters as name=value\n");
        for (uint8_t i = 0; i < o.nparams; ++i) {
            syntax.put(" <");
            syntax.put(o.params[i].name);
            syntax.put('>');
            swj::describe_param(doc, o.params[i]);
            doc.put('\n');
        }
        name.put("cl_api_");
        name.put(o.name);
        name.put("_cmd");
        const char *s = keep_text(used, syntax);
        const char *d = keep_text(used, doc);
        const char *m = keep_text(used, name);
        if (s == nullptr || d == nullptr || m == nullptr)
            return false;
        s_api_cmd[n] = cmd_element{s, cl_api_func, d, {0, 0, 0, 0, 0, 0, 0, 0}, m};
        s_api_op[n] = k;
        ++n;
    }
    s_api_count = n;
    good = true;
    return true;
}

} // namespace

extern "C" {

int cl_api_func(struct cmd_element *self, struct vty *vty, int argc, const char *argv[]) {
    const ptrdiff_t index = self - s_api_cmd;
    if (index < 0 || static_cast<uint32_t>(index) >= s_api_count)
        return switch_cli_input_error(vty);
    const swj::Op &o = swj::op(s_api_op[index]);
    /* The call as one line: its name and the words given. */
    char initial[1024];
    swj::Text line(initial, sizeof initial);
    line.put(o.name);
    for (int i = 0; i < argc; ++i) {
        line.put(' ');
        line.put(argv[i] != nullptr ? argv[i] : "");
    }
    if (line.failed()) {
        vty_out(vty, "%% no memory for the line\r\n");
        return CMD_WARNING;
    }
    char error[256] = {0};
    int32_t result = 0;
    if (qmdrv_switch_journal_perform(line.c_str(), &result, error, sizeof error) != QMDRV_OK) {
        vty_out(vty, "%% %s; nothing was done\r\n", error);
        return CMD_WARNING;
    }
    vty_out(vty, "%s: %d\r\n", o.name, static_cast<int>(result));
    return result == 0 ? CMD_SUCCESS : CMD_WARNING;
}

int32_t switch_cli_journal_init(void) {
    if (!build_api_commands()) {
        SWITCH_TRACE(SWITCH_DEBUG_ERROR, "[%s %d] the api commands do not fit their room\r\n", __func__, __LINE__);
        return SWITCH_E_FAIL;
    }
    for (uint32_t i = 0; i < s_api_count; ++i)
        if (install_element(CL_NODE_SWITCH, &s_api_cmd[i]) != 0)
            SWITCH_TRACE(SWITCH_DEBUG_ERROR, "[%s %d] install_element %s failed\r\n", __func__, __LINE__,
                         s_api_cmd[i].name);
    return SWITCH_OK;
}

uint32_t switch_cli_api_count(void) {
    (void)build_api_commands();
    return s_api_count;
}

struct cmd_element *switch_cli_api_record(uint32_t i) {
    (void)build_api_commands();
    return i < s_api_count ? &s_api_cmd[i] : nullptr;
}

/* ------------------------------------------------------------ the journal */

int cl_journal_ring_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t lines = 0;
    if (switch_cli_get_u32(argv[0], 0, QMDRV_JOURNAL_RING_MAX_LINES, &lines) != SWITCH_OK)
        return switch_cli_input_error(vty);
    if (qmdrv_switch_journal_ring(lines) != QMDRV_OK)
        return switch_cli_input_error(vty);
    if (lines == 0)
        vty_out(vty, "journal ring off\r\n");
    else
        vty_out(vty, "journal ring: the latest %u lines\r\n", lines);
    return CMD_SUCCESS;
}

int cl_journal_file_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    return open_file(vty, argv[0], 0, 0, QMDRV_JOURNAL_FLUSH_BUFFERED);
}

int cl_journal_file_options_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(4);
    static const char *const kFlush[] = {"buffered", "line", "sync"};
    uint32_t size = 0, keep = 0, flush = 0;
    if (switch_cli_get_u32(argv[1], QMDRV_JOURNAL_FILE_MIN_BYTES, 0xFFFFFFFFu, &size) != SWITCH_OK ||
        switch_cli_get_u32(argv[2], 1, QMDRV_JOURNAL_FILE_MAX_FILES, &keep) != SWITCH_OK ||
        switch_cli_get_word(argv[3], kFlush, 3, &flush) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return open_file(vty, argv[0], size, keep, flush);
}

int cl_journal_close_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    qmdrv_journal_status s;
    (void)qmdrv_switch_journal_get_status(&s);
    if (s.file_on == 0) {
        vty_out(vty, "the journal writes no file\r\n");
        return CMD_SUCCESS;
    }
    if (qmdrv_switch_journal_file(nullptr, 0, 0, 0) != QMDRV_OK) {
        vty_out(vty, "%% the journal file %s was closed, its last lines not written\r\n", s.path);
        return CMD_WARNING;
    }
    vty_out(vty, "journal file %s closed\r\n", s.path);
    return CMD_SUCCESS;
}

int cl_journal_flush_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    if (qmdrv_switch_journal_flush() != QMDRV_OK) {
        vty_out(vty, "%% the journal file could not be written; it is closed\r\n");
        return CMD_WARNING;
    }
    vty_out(vty, "journal flushed\r\n");
    return CMD_SUCCESS;
}

int cl_journal_write_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t length = 0;
    char *text = journal_text(
        [](char *out, uint32_t size, uint32_t *n) { return qmdrv_switch_journal_read(0, out, size, n); }, &length);
    if (text == nullptr) {
        vty_out(vty, "%% no memory for the journal's lines\r\n");
        return CMD_WARNING;
    }
    const int rc = write_text_file(vty, argv[0], text, length, "the journal's lines");
    free(text);
    return rc;
}

int cl_show_journal_func(struct cmd_element *, struct vty *vty, int, const char *[]) { return show_ring(vty, 0); }

int cl_show_journal_last_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t last = 0;
    if (switch_cli_get_u32(argv[0], 1, QMDRV_JOURNAL_RING_MAX_LINES, &last) != SWITCH_OK)
        return switch_cli_input_error(vty);
    return show_ring(vty, last);
}

int cl_show_journal_status_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    qmdrv_journal_status s;
    (void)qmdrv_switch_journal_get_status(&s);
    vty_out(vty, "journal format %u%s\r\n", s.format, s.recording != 0 ? "" : ", not recording");
    if (s.ring_lines == 0)
        vty_out(vty, "ring: off\r\n");
    else
        vty_out(vty, "ring: the latest %u lines, %u held\r\n", s.ring_lines, s.ring_held);
    if (s.file_on != 0)
        vty_out(vty, "file: %s, %u bytes (rotated at %u, %u kept, %u rotations), flush %s\r\n", s.path, s.file_bytes,
                s.max_bytes, s.files, s.rotations, flush_name(s.flush));
    else if (s.file_error != 0)
        vty_out(vty, "file: off after an error writing %s (%s)\r\n", s.path, strerror(s.file_error));
    else
        vty_out(vty, "file: off\r\n");
    vty_out(vty, "calls recorded: %u, %u of them running\r\n", s.entries, s.in_flight);
    vty_out(vty, "running configuration: %u calls, %u bytes%s\r\n", s.config_calls, s.config_bytes,
            s.lost != 0 ? ", incomplete" : "");
    return CMD_SUCCESS;
}

int cl_show_running_config_func(struct cmd_element *, struct vty *vty, int, const char *[]) {
    uint32_t length = 0;
    char *text = journal_text(qmdrv_switch_journal_running_config, &length);
    if (text == nullptr) {
        vty_out(vty, "%% no memory for the running configuration\r\n");
        return CMD_WARNING;
    }
    out_lines(vty, text, length);
    free(text);
    return CMD_SUCCESS;
}

int cl_write_running_config_func(struct cmd_element *, struct vty *vty, int argc, const char *argv[]) {
    SWITCH_CLI_NEED_ARGS(1);
    uint32_t length = 0;
    char *text = journal_text(qmdrv_switch_journal_running_config, &length);
    if (text == nullptr) {
        vty_out(vty, "%% no memory for the running configuration\r\n");
        return CMD_WARNING;
    }
    const int rc = write_text_file(vty, argv[0], text, length, "the running configuration");
    free(text);
    return rc;
}

} /* extern "C" */
