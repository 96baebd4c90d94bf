/*
 * Turns resource scripts into dialog templates, menus, accelerator tables and strings, and keeps
 * them in one process-wide store looked up by id. LoadResourceScript splits each line into words
 * and hands them to the branch for the block that is open, gathering the results in local lists.
 * The store is locked and filled after the whole script has parsed, so a malformed script leaves
 * it unchanged. The lookup functions take the same lock; LoadString copies its text out, while the
 * others return pointers to objects the store goes on owning.
 */
#include "platform/ui/Resource.h"

#include "platform/ui/Menu.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <strings.h>

namespace platform::ui {

namespace {

// The mutex guards the maps, not the objects that returned pointers lead to. Registering an id
// again destroys the old object of that kind, so a pointer obtained earlier for that id must no
// longer be used. Each kind has its own map, so a dialog and a menu may share a number.
struct Store {
    std::mutex mutex;
    std::map<UINT, std::unique_ptr<DialogTemplate>> dialogs;
    std::map<UINT, std::unique_ptr<std::vector<MenuTemplateItem>>> menus;
    std::map<UINT, std::unique_ptr<AcceleratorTable>> accelerators;
    std::map<UINT, std::string> strings;
};

Store& TheStore() {
    // Built on first use, so a script can be loaded even during the static initialisation of
    // another source file.
    static Store s;
    return s;
}

// Splits one line into words: bare words, and quoted texts with their escapes.
struct Tokens {
    std::vector<std::string> words;
    // Runs parallel to words, one flag for each. It tells a quoted "SEPARATOR" or "#1", which is
    // plain text, from the bare word with its special meaning.
    std::vector<bool> quoted;
};

Tokens Split(std::string_view line, int lineNo) {
    Tokens t;
    size_t i = 0;
    while (i < line.size()) {
        // The cast matters for bytes above 127: isspace is undefined for negative values, which a
        // signed char would give.
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            std::string w;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // The character after a backslash is consumed here, so an escaped quote does not
                // end the text. Apart from t and n it stands for itself, which covers both \" and
                // \\.
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    w += e == 't' ? '\t' : e == 'n' ? '\n' : e;
                } else {
                    w += c;
                }
            }
            if (!closed)
                throw std::runtime_error("resource script line " + std::to_string(lineNo) +
                                         ": unterminated text");
            t.words.push_back(w);
            t.quoted.push_back(true);
        } else {
            size_t j = i;
            // A bare word runs to the next white space, so a quote in the middle of it is an
            // ordinary character.
            while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
                ++j;
            t.words.emplace_back(line.substr(i, j - i));
            t.quoted.push_back(false);
            i = j;
        }
    }
    return t;
}

uint32_t Number(const std::string& w, int lineNo) {
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose: "0x10" is 16, "16" is 16, and a leading zero means octal,
        // so "010" is 8. The wide type takes styles such as 0x80C80880, which do not fit a signed
        // 32-bit integer.
        long long v = std::stoll(w, &used, 0);
        // Rejects trailing characters as in "12px". The exception is caught just below, so this
        // case, an empty word and a value out of range all end in the same message with the line
        // number.
        if (used != w.size())
            throw std::invalid_argument(w);
        return static_cast<uint32_t>(v);
    } catch (const std::exception&) {
        throw std::runtime_error("resource script line " + std::to_string(lineNo) +
                                 ": not a number: " + w);
    }
}

int Int(const std::string& w, int lineNo) {
    // Negative coordinates survive the detour: "-1" becomes 0xFFFFFFFF in Number and -1 again
    // here.
    return static_cast<int>(Number(w, lineNo));
}

// Must come before any access to words by index. The count n includes the keyword, and extra words
// are not an error.
void Need(const Tokens& t, size_t n, int lineNo) {
    if (t.words.size() < n)
        throw std::runtime_error("resource script line " + std::to_string(lineNo) +
                                 ": too few fields");
}

} // namespace

// Takes modifiers off the front one by one, then matches what is left as a key. "Ctrl+Shift+F4"
// sets FCONTROL and FSHIFT, leaves "F4" and gives VK_F1 + 3. Case does not matter. On false, key
// is untouched but fVirt may already have been changed.
bool ParseAcceleratorKey(std::string_view name, UINT& key, uint8_t& fVirt) {
    fVirt = FVIRTKEY;
    std::string rest(name);
    for (;;) {
        size_t plus = rest.find('+');
        // A plus sign at the very end does not separate anything, so "Ctrl+" stays whole and fails
        // as an unknown key.
        if (plus == std::string::npos || plus + 1 >= rest.size())
            break;
        std::string mod = rest.substr(0, plus);
        if (strcasecmp(mod.c_str(), "Ctrl") == 0)
            fVirt |= FCONTROL;
        else if (strcasecmp(mod.c_str(), "Shift") == 0)
            fVirt |= FSHIFT;
        else if (strcasecmp(mod.c_str(), "Alt") == 0)
            fVirt |= FALT;
        else
            return false;
        rest = rest.substr(plus + 1);
    }
    static const std::pair<const char*, UINT> named[] = {
        {"Del", VK_DELETE},    {"Delete", VK_DELETE}, {"Ins", VK_INSERT}, {"Insert", VK_INSERT},
        {"Esc", VK_ESCAPE},    {"Enter", VK_RETURN},  {"Tab", VK_TAB},    {"Space", VK_SPACE},
        {"Home", VK_HOME},     {"End", VK_END},       {"Left", VK_LEFT},  {"Right", VK_RIGHT},
        {"Up", VK_UP},         {"Down", VK_DOWN},     {"PgUp", VK_PRIOR}, {"PgDn", VK_NEXT},
        {"Backspace", VK_BACK}};
    for (const auto& [n, vk] : named)
        if (strcasecmp(rest.c_str(), n) == 0) {
            key = vk;
            return true;
        }
    // Virtual key codes of letters and digits equal their upper-case ASCII codes. This test comes
    // before the function keys, so a lone "F" is the letter.
    if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
        key = static_cast<UINT>(std::toupper(static_cast<unsigned char>(rest[0])));
        return true;
    }
    // An empty name gets this far too; rest[0] is then the terminating null character and the test
    // fails. "F0" and "F25" are turned down by the range check.
    if ((rest[0] == 'F' || rest[0] == 'f') && rest.size() <= 3) {
        int n = std::atoi(rest.c_str() + 1);
        if (n >= 1 && n <= 24) {
            key = VK_F1 + static_cast<UINT>(n - 1);
            return true;
        }
    }
    return false;
}

void LoadResourceScript(std::string_view script) {
    std::vector<std::unique_ptr<DialogTemplate>> dialogs;
    std::vector<std::pair<UINT, std::unique_ptr<std::vector<MenuTemplateItem>>>> menus;
    std::vector<std::pair<UINT, std::unique_ptr<AcceleratorTable>>> accels;
    std::vector<std::pair<UINT, std::string>> strings;

    enum class Block { None, Dialog, Menu, Accel, Strings } block = Block::None;
    // The item lists of the menus now open, outermost first; new items go into the last one. It is
    // empty again once the END of the MENU itself has been read.
    std::vector<std::vector<MenuTemplateItem>*> menuStack;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](const std::string& what) {
        throw std::runtime_error("resource script line " + std::to_string(lineNo) + ": " + what);
    };
    // The comparison includes the end position so that a last line without a line break is read;
    // after it pos becomes size + 1 and the loop stops. A script that ends in a line break just
    // yields one more empty line.
    while (pos <= script.size()) {
        size_t nl = script.find('\n', pos);
        std::string_view line =
            script.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? script.size() + 1 : nl + 1;
        ++lineNo;
        // Accepts scripts with CR LF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        Tokens t = Split(line, lineNo);
        // The order of the tests matters: quoted[0] and words[0] exist only if the line has words,
        // and a bare word has at least one character.
        if (t.words.empty() || (!t.quoted[0] && t.words[0][0] == '#'))
            continue;
        const std::string& kw = t.words[0];
        switch (block) {
        case Block::None:
            if (kw == "DIALOG") {
                Need(t, 6, lineNo);
                auto d = std::make_unique<DialogTemplate>();
                d->id = Number(t.words[1], lineNo);
                d->x = Int(t.words[2], lineNo);
                d->y = Int(t.words[3], lineNo);
                d->cx = Int(t.words[4], lineNo);
                d->cy = Int(t.words[5], lineNo);
                // Holds until a STYLE line replaces it.
                d->style = 0x80C80880; // popup, caption, system menu, modal frame, set font
                dialogs.push_back(std::move(d));
                block = Block::Dialog;
            } else if (kw == "MENU") {
                Need(t, 2, lineNo);
                menus.emplace_back(Number(t.words[1], lineNo),
                                   std::make_unique<std::vector<MenuTemplateItem>>());
                menuStack = {menus.back().second.get()};
                block = Block::Menu;
            } else if (kw == "ACCELERATORS") {
                Need(t, 2, lineNo);
                accels.emplace_back(Number(t.words[1], lineNo),
                                    std::make_unique<AcceleratorTable>());
                block = Block::Accel;
            } else if (kw == "STRINGTABLE") {
                block = Block::Strings;
            } else {
                fail("unknown resource " + kw);
            }
            break;
        case Block::Dialog: {
            // The open block is the last list element, put there by its DIALOG line; menus and
            // accelerator tables work the same way.
            DialogTemplate& d = *dialogs.back();
            if (kw == "END")
                block = Block::None;
            else if (kw == "STYLE") {
                Need(t, 2, lineNo);
                d.style = Number(t.words[1], lineNo);
            } else if (kw == "EXSTYLE") {
                Need(t, 2, lineNo);
                d.exStyle = Number(t.words[1], lineNo);
            } else if (kw == "CAPTION") {
                Need(t, 2, lineNo);
                d.caption = t.words[1];
            } else if (kw == "FONT") {
                Need(t, 3, lineNo);
                d.fontPoints = Int(t.words[1], lineNo);
                d.fontFace = t.words[2];
            } else if (kw == "MENU") {
                Need(t, 2, lineNo);
                d.menu = Number(t.words[1], lineNo);
            } else if (kw == "CONTROL") {
                // The keyword and eight fields are required; a tenth word is the optional extended
                // style.
                Need(t, 9, lineNo);
                DialogItemTemplate it;
                it.id = Number(t.words[1], lineNo);
                it.className = t.words[2];
                it.text = t.words[3];
                it.style = Number(t.words[4], lineNo);
                it.x = Int(t.words[5], lineNo);
                it.y = Int(t.words[6], lineNo);
                it.cx = Int(t.words[7], lineNo);
                it.cy = Int(t.words[8], lineNo);
                if (t.words.size() > 9)
                    it.exStyle = Number(t.words[9], lineNo);
                d.items.push_back(it);
            } else
                fail("unknown dialog statement " + kw);
            break;
        }
        case Block::Menu:
            if (kw == "END") {
                // Closes the innermost open menu. A MENU with one POPUP therefore needs two ENDs,
                // the first for the pop-up and the second for the menu.
                menuStack.pop_back();
                if (menuStack.empty())
                    block = Block::None;
            } else if (kw == "POPUP") {
                Need(t, 2, lineNo);
                MenuTemplateItem it;
                it.text = t.words[1];
                it.flags = MF_POPUP;
                menuStack.back()->push_back(it);
                // This pointer leads into an element of the parent's vector and would dangle if
                // that vector grew. It cannot grow while the pop-up is open, because items are
                // added to the top of the stack and the parent is there again only after END has
                // removed this pointer.
                menuStack.push_back(&menuStack.back()->back().children);
            } else if (kw == "MENUITEM") {
                Need(t, 2, lineNo);
                MenuTemplateItem it;
                // Only the bare word makes a separator; a quoted "SEPARATOR" is an item's text and
                // needs an id after it.
                if (!t.quoted[1] && t.words[1] == "SEPARATOR") {
                    it.flags = MF_SEPARATOR;
                } else {
                    Need(t, 3, lineNo);
                    it.text = t.words[1];
                    it.id = Number(t.words[2], lineNo);
                    for (size_t i = 3; i < t.words.size(); ++i) {
                        if (t.words[i] == "GRAYED")
                            it.flags |= MF_GRAYED;
                        else if (t.words[i] == "CHECKED")
                            it.flags |= MF_CHECKED;
                        else if (t.words[i] == "OWNERDRAW")
                            it.flags |= MF_OWNERDRAW;
                        else
                            fail("unknown menu flag " + t.words[i]);
                    }
                }
                menuStack.back()->push_back(it);
            } else
                fail("unknown menu statement " + kw);
            break;
        case Block::Accel:
            if (kw == "END")
                block = Block::None;
            else if (kw == "KEY") {
                Need(t, 3, lineNo);
                ACCEL a;
                if (!ParseAcceleratorKey(t.words[1], a.key, a.fVirt))
                    fail("unknown key " + t.words[1]);
                a.cmd = Number(t.words[2], lineNo);
                accels.back().second->entries.push_back(a);
            } else
                fail("unknown accelerator statement " + kw);
            break;
        case Block::Strings:
            if (kw == "END")
                block = Block::None;
            else {
                Need(t, 2, lineNo);
                // Unquoted text would be split at its spaces and lose everything after its first
                // word, so it is refused.
                if (!t.quoted[1])
                    fail("string text must be quoted");
                // In a string table the line starts with the id, so the first word is read as a
                // number here rather than as a keyword.
                strings.emplace_back(Number(kw, lineNo), t.words[1]);
            }
            break;
        }
    }
    // The input ended inside a block. Throwing here, before the store is touched, keeps the
    // half-read block out of it.
    if (block != Block::None)
        throw std::runtime_error("resource script: missing END");

    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    for (auto& d : dialogs) {
        UINT id = d->id;
        // Entries go in by script order, so if an id occurs twice in one script the later one
        // wins, just as it does between two scripts.
        s.dialogs[id] = std::move(d);
    }
    for (auto& [id, m] : menus)
        s.menus[id] = std::move(m);
    for (auto& [id, a] : accels)
        s.accelerators[id] = std::move(a);
    for (auto& [id, text] : strings)
        s.strings[id] = text;
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.dialogs.find(id);
    return it == s.dialogs.end() ? nullptr : it->second.get();
}

const std::vector<MenuTemplateItem>* FindMenuTemplate(UINT id) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.menus.find(id);
    return it == s.menus.end() ? nullptr : it->second.get();
}

// The handle is the address of the table inside the store, so the caller must not free it. An
// unknown id gives null.
HACCEL LoadAccelerators(UINT id) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.accelerators.find(id);
    return it == s.accelerators.end() ? nullptr : it->second.get();
}

// The text is copied while the lock is held, so the result does not depend on later registrations.
// For an unknown id the caller's string is left as it was.
BOOL LoadString(UINT id, std::string& text) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.strings.find(id);
    if (it == s.strings.end())
        return FALSE;
    text = it->second;
    return TRUE;
}

// An unknown id gives an empty string, the same as a resource whose text is empty; the other
// overload tells the two apart.
std::string LoadString(UINT id) {
    std::string t;
    LoadString(id, t);
    return t;
}

} // namespace platform::ui
