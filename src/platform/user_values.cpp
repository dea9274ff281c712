/*
 * Looks up and changes name=value lines in a small sectioned text file. The whole file is read
 * into memory and split into lines that remember their offsets; a change splices one line into the
 * old text, so comments, order and blank lines around it survive. The mutex is held from the
 * folder lookup to the last file access, so two threads writing different values do not lose each
 * other's change. The text functions work on their arguments alone and take no lock.
 */
#include "platform/user_values.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/log.h"
#include "platform/paths.h"

namespace plat {

namespace {

std::mutex g_UserValuesMutex; // guards g_UserConfigFolder and the file's read-modify-write
std::string g_UserConfigFolder;

constexpr std::size_t kMaxFileSize = 1u << 20;
constexpr const char* kFileName = "registry.txt";

// The caller must hold g_UserValuesMutex, which is not recursive. A relative XDG_CONFIG_HOME is
// passed over in favour of HOME, and without either the folder is relative to the working
// directory.
std::string FolderLocked()
{
    if (!g_UserConfigFolder.empty())
        return g_UserConfigFolder;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::string(xdg) + "/korvela";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/korvela";
    return "./.korvela";
}

bool ReadFile(const std::string& path, std::string& text)
{
    text.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[4096];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // Checked before the append, so text stays within 1048576 bytes; a file of exactly that
        // size is accepted.
        if (text.size() + n > kMaxFileSize) {
            ok = false;
            break;
        }
        text.append(buf, n);
    }
    std::fclose(f);
    if (!ok)
        LogError2("ReadUserValue: the file is too large: ", path);
    return ok;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The view points into the split text, which must outlive the line.
struct Line {
    std::string_view text;
    std::size_t begin; // offset of the line in the file
    std::size_t end;   // offset just after its line end
};

// "a=1\nb=2" gives a=1 with offsets 0 to 4 and b=2 with 4 to 7. A final line end adds no empty
// line, and a '\r' stays in the line's text.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        const std::size_t stop = nl == std::string_view::npos ? text.size() : nl;
        const std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
        lines.push_back({text.substr(pos, stop - pos), pos, next});
        pos = next;
    }
    return lines;
}

// A section header "[key]": its key, or false.
bool SectionOf(std::string_view line, std::string_view& key)
{
    // Blanks outside the brackets are ignored but those inside belong to the key.
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    key = line.substr(1, line.size() - 2);
    return true;
}

// The first '=' splits, so a value may hold more of them. The name is trimmed while the value
// keeps its blanks: " a = b=c" gives "a" and " b=c".
bool SplitPair(std::string_view line, std::string_view& name, std::string_view& value)
{
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    name = Trim(line.substr(0, eq));
    value = line.substr(eq + 1);
    if (!value.empty() && value.back() == '\r')
        value.remove_suffix(1);
    return true;
}

bool HasLineEnd(std::string_view s)
{
    return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

} // namespace

void SetUserConfigFolder(std::string_view folder)
{
    std::lock_guard lock(g_UserValuesMutex);
    g_UserConfigFolder = std::string(folder);
}

std::string UserConfigFolder()
{
    std::lock_guard lock(g_UserValuesMutex);
    return FolderLocked();
}

// The first match wins, comparison is case-sensitive, and a section that appears twice is searched
// in both places. value is left alone when nothing is found.
bool FindUserValue(std::string_view fileText, std::string_view key, std::string_view name, std::string& value)
{
    bool inKey = false;
    for (const Line& line : SplitLines(fileText)) {
        std::string_view section;
        if (SectionOf(line.text, section)) {
            inKey = section == key;
            continue;
        }
        std::string_view n, v;
        if (inKey && SplitPair(line.text, n, v) && n == name) {
            value = std::string(v);
            return true;
        }
    }
    return false;
}

// Replaces the same line FindUserValue would return, so a later read sees the new value. In
// "[A]\nx=1\n\n[B]\n", setting y in A leaves sectionEnd at 8, and the pair goes after x=1, ahead
// of the blank line.
std::string SetUserValueText(std::string_view fileText, std::string_view key, std::string_view name,
                             std::string_view value)
{
    const std::string pair = std::string(name) + "=" + std::string(value) + "\n";
    const std::vector<Line> lines = SplitLines(fileText);
    bool inKey = false;
    std::size_t sectionEnd = std::string_view::npos; // where a missing name goes in its section
    for (const Line& line : lines) {
        std::string_view section;
        if (SectionOf(line.text, section)) {
            inKey = section == key;
            if (inKey)
                sectionEnd = line.end;
            continue;
        }
        if (!inKey)
            continue;
        std::string_view n, v;
        if (SplitPair(line.text, n, v) && n == name)
            return std::string(fileText.substr(0, line.begin)) + pair + std::string(fileText.substr(line.end));
        if (!Trim(line.text).empty())
            sectionEnd = line.end;
    }
    std::string text(fileText);
    // npos means that the section does not exist yet; it is then added at the end of the text.
    if (sectionEnd != std::string_view::npos) {
        // A last line without its line end gets one before the new pair follows it.
        if (sectionEnd == text.size() && !text.empty() && text.back() != '\n') {
            text += '\n';
            sectionEnd = text.size();
        }
        return text.substr(0, sectionEnd) + pair + text.substr(sectionEnd);
    }
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    return text + "[" + std::string(key) + "]\n" + pair;
}

bool ReadUserValue(std::string_view key, std::string_view name, std::string& value)
{
    std::lock_guard lock(g_UserValuesMutex);
    std::string text;
    if (!ReadFile(FolderLocked() + "/" + kFileName, text))
        return false;
    return FindUserValue(text, key, name, value);
}

bool WriteUserValue(std::string_view key, std::string_view name, std::string_view value)
{
    // SplitPair trims names, so a name with outer blanks could be written but not found again.
    if (HasLineEnd(key) || HasLineEnd(name) || HasLineEnd(value) || key.find(']') != std::string_view::npos ||
        name.find('=') != std::string_view::npos || Trim(name) != name || name.empty()) {
        LogError("WriteUserValue: a key, name or value that the file cannot hold");
        return false;
    }
    std::lock_guard lock(g_UserValuesMutex);
    const std::string folder = FolderLocked();
    if (!MakeDirectories(folder)) {
        LogError2("WriteUserValue: cannot create the folder ", folder);
        return false;
    }
    const std::string path = folder + "/" + kFileName;
    std::string text;
    // A file that exists but cannot be read stops the write; going on with an empty text would
    // replace the user's other values with this one pair.
    if (FileExists(path) && !ReadFile(path, text))
        return false;
    const std::string updated = SetUserValueText(text, key, name, value);
    if (!WriteFileAtomic(path, updated.data(), updated.size())) {
        LogError2("WriteUserValue: cannot write ", path);
        return false;
    }
    return true;
}

} // namespace plat
