// Host-shell stand-in: the line readers.  Scripts (a file, or standard
// input that is not a terminal) are read line by line and echoed after the
// prompt.  A terminal is read with libedit where it is built in (history
// kept in a file, arrow keys, Tab completion, "?" help as the key is typed,
// Ctrl-C cancelling the line, Ctrl-D leaving); otherwise with a plain line
// reader in which a line ending in "?" asks for the same help.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell_sim.h"

#if SHELL_SIM_HAVE_LIBEDIT
#include <histedit.h>
#endif

namespace shell_sim {

namespace {

volatile sig_atomic_t s_interrupted = 0;

void on_interrupt(int) { s_interrupted = 1; }

// Ctrl-C no longer ends the program: it cancels the line being typed.
class InterruptGuard {
public:
    InterruptGuard() {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_interrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0; // no restart: a read in progress returns
        sigaction(SIGINT, &sa, &saved_);
    }
    ~InterruptGuard() { sigaction(SIGINT, &saved_, nullptr); }
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

private:
    struct sigaction saved_;
};

std::string strip_line_end(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

bool is_blank_or_comment(const std::string &line) {
    size_t i = line.find_first_not_of(" \t");
    return i == std::string::npos || line[i] == '#';
}

// A line ending in "?" (after optional blanks): the text before it.
bool help_request(const std::string &line, std::string &typed) {
    size_t end = line.find_last_not_of(" \t");
    if (end == std::string::npos || line[end] != '?')
        return false;
    typed = line.substr(0, end);
    return true;
}

// Reads one line; false at end of input.  An interrupted read gives an
// empty line with *interrupted set.
bool read_line(std::FILE *in, std::string &line, bool *interrupted) {
    line.clear();
    *interrupted = false;
    for (;;) {
        int c = std::fgetc(in);
        if (c == EOF) {
            if (std::ferror(in) && errno == EINTR && s_interrupted) {
                std::clearerr(in);
                s_interrupted = 0;
                *interrupted = true;
                line.clear();
                return true;
            }
            return !line.empty();
        }
        if (c == '\n')
            return true;
        line += static_cast<char>(c);
    }
}

// Runs one line typed or read; the result of the line (help counts as success).
int run_typed(struct vty *vty, const std::string &line) {
    std::string typed;
    if (help_request(line, typed)) {
        help(vty, typed);
        return CMD_SUCCESS;
    }
    return run(vty, line);
}

void run_plain(struct vty *vty, const ReaderOptions &o) {
    InterruptGuard guard;
    std::string line;
    while (!leaving(vty)) {
        std::fputs(prompt(vty, o.prompt_base).c_str(), stdout);
        std::fflush(stdout);
        bool interrupted = false;
        if (!read_line(stdin, line, &interrupted)) {
            std::fputs("\n", stdout);
            break;
        }
        if (interrupted) {
            std::fputs("\n", stdout); // the terminal has shown the ^C
            continue;
        }
        run_typed(vty, strip_line_end(line));
        std::fflush(stdout);
    }
}

#if SHELL_SIM_HAVE_LIBEDIT

struct EditContext {
    struct vty *vty = nullptr;
    std::string base;
    std::string prompt_text;
    bool cancelled = false;
};

EditContext *context_of(EditLine *el) {
    void *data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<EditContext *>(data);
}

std::string text_before_cursor(EditLine *el) {
    const LineInfo *li = el_line(el);
    return std::string(li->buffer, static_cast<size_t>(li->cursor - li->buffer));
}

char *edit_prompt(EditLine *el) { return const_cast<char *>(context_of(el)->prompt_text.c_str()); }

unsigned char edit_help(EditLine *el, int) {
    EditContext *c = context_of(el);
    std::fputs("?\n", stdout);
    help(c->vty, text_before_cursor(el));
    std::fflush(stdout);
    return CC_REDISPLAY;
}

std::string common_prefix(const std::vector<std::string> &words) {
    std::string p = words.empty() ? std::string() : words[0];
    for (const std::string &w : words) {
        size_t n = 0;
        while (n < p.size() && n < w.size() && p[n] == w[n])
            ++n;
        p.resize(n);
    }
    return p;
}

unsigned char edit_complete(EditLine *el, int) {
    EditContext *c = context_of(el);
    const Completion comp = complete(c->vty, text_before_cursor(el));
    if (comp.words.empty())
        return CC_REFRESH_BEEP;
    if (comp.words.size() == 1) {
        const std::string rest = comp.words[0].substr(comp.partial.size()) + " ";
        el_insertstr(el, rest.c_str());
        return CC_REFRESH;
    }
    const std::string prefix = common_prefix(comp.words);
    if (prefix.size() > comp.partial.size()) {
        el_insertstr(el, prefix.substr(comp.partial.size()).c_str());
        return CC_REFRESH;
    }
    std::string list = "\n";
    for (const std::string &w : comp.words)
        list += "  " + w;
    list += "\n";
    std::fputs(list.c_str(), stdout);
    std::fflush(stdout);
    return CC_REDISPLAY;
}

unsigned char edit_cancel(EditLine *el, int) {
    context_of(el)->cancelled = true;
    std::fputs("^C", stdout);
    return CC_NEWLINE;
}

void run_edit(struct vty *vty, const ReaderOptions &o) {
    InterruptGuard guard;
    EditContext ctx;
    ctx.vty = vty;
    ctx.base = o.prompt_base;
    EditLine *el = el_init("qmdrv_sim", stdin, stdout, stderr);
    if (el == nullptr) {
        run_plain(vty, o);
        return;
    }
    History *hist = history_init();
    HistEvent ev;
    history(hist, &ev, H_SETSIZE, o.history_size > 0 ? o.history_size : 1);
    history(hist, &ev, H_SETUNIQUE, 1);
    if (!o.history_file.empty())
        history(hist, &ev, H_LOAD, o.history_file.c_str());
    el_set(el, EL_CLIENTDATA, &ctx);
    el_set(el, EL_EDITOR, "emacs");
    el_set(el, EL_PROMPT, edit_prompt);
    el_set(el, EL_HIST, history, hist);
    // Ctrl-C reaches the editor as a key while a line is typed.
    el_set(el, EL_SETTY, "-d", "-isig", nullptr);
    el_set(el, EL_ADDFN, "shell-help", "List what may come next", edit_help);
    el_set(el, EL_ADDFN, "shell-complete", "Complete the word", edit_complete);
    el_set(el, EL_ADDFN, "shell-cancel", "Cancel the line", edit_cancel);
    el_set(el, EL_BIND, "?", "shell-help", nullptr);
    el_set(el, EL_BIND, "^I", "shell-complete", nullptr);
    el_set(el, EL_BIND, "^C", "shell-cancel", nullptr);

    while (!leaving(vty)) {
        ctx.prompt_text = prompt(vty, o.prompt_base);
        ctx.cancelled = false;
        int count = 0;
        const char *got = el_gets(el, &count);
        if (got == nullptr || count <= 0) {
            std::fputs("\n", stdout);
            break;
        }
        if (ctx.cancelled) {
            std::fputs("\n", stdout);
            continue;
        }
        const std::string line = strip_line_end(got);
        if (const size_t end = line.find_last_not_of(" \t"); end != std::string::npos) {
            history(hist, &ev, H_ENTER, line.substr(0, end + 1).c_str());
            if (!o.history_file.empty())
                history(hist, &ev, H_SAVE, o.history_file.c_str());
        }
        run_typed(vty, line);
        std::fflush(stdout);
    }
    history_end(hist);
    el_end(el);
}

#endif

} // namespace

bool line_editing_built() { return SHELL_SIM_HAVE_LIBEDIT != 0; }

ScriptResult run_script(struct vty *vty, std::FILE *in, const ReaderOptions &o) {
    ScriptResult r;
    std::string line;
    bool interrupted = false;
    unsigned number = 0;
    while (!leaving(vty) && read_line(in, line, &interrupted)) {
        ++number;
        line = strip_line_end(line);
        if (is_blank_or_comment(line))
            continue;
        vty_out(vty, "%s%s\n", prompt(vty, o.prompt_base).c_str(), line.c_str());
        ++r.run;
        if (run_typed(vty, line) == CMD_SUCCESS)
            continue;
        ++r.failed;
        if (r.first_failed == 0)
            r.first_failed = number;
        if (!o.keep_going) {
            r.stopped = true;
            break;
        }
    }
    std::fflush(stdout);
    return r;
}

void run_interactive(struct vty *vty, const ReaderOptions &o) {
#if SHELL_SIM_HAVE_LIBEDIT
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        run_edit(vty, o);
        return;
    }
#endif
    run_plain(vty, o);
}

} // namespace shell_sim
