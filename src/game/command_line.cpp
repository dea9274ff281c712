/*
 * Turns a "+name value" text into the game's start-up flags and, for host, join or connect, into a
 * network start record. ParseCommandLine first cuts the whole text into pairs, then looks options
 * up by name, so the order of options on the line does not matter. Results go straight into
 * globals as they are found, so a parse that fails late keeps the flags it has already set.
 * ResetCommandLine clears them between parses.
 */
#include "game/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/error_log.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scene/static_layer.h"
#include "world/map/trench_pieces.h"

TNetStartInfo* g_pNetStart = nullptr;
std::uint8_t g_HardLevel = 0;

namespace {

void DefaultMessageBox(const char* title, const char* text)
{
    plat::ShowMessageBox(title, text);
}

// Not null at any time: the setter puts the default back when it is given null, so the parser
// calls it unchecked.
MessageBoxHook g_MessageBox = DefaultMessageBox;

struct Pair {
    std::string name;
    std::string value;
};

const char kUsage[] = "Unknown format command line. Use: Korvela.exe +param_type1 param1 +param_type2_param2";

// Ignores case and returns the first match, so in "+video 0 +video 1" the first value counts. The
// pointer goes into the vector and lasts only while that is unchanged.
const Pair* FindPair(const std::vector<Pair>& pairs, const char* name)
{
    for (const auto& p : pairs)
        if (plat::CompareNoCase(p.name, name) == 0)
            return &p;
    return nullptr;
}

} // namespace

void SetCommandLineMessageBox(MessageBoxHook hook)
{
    g_MessageBox = hook ? hook : DefaultMessageBox;
}

void ResetCommandLine()
{
    // The record is owned here, so pointers to it kept elsewhere die with this call.
    delete g_pNetStart;
    g_pNetStart = nullptr;
    g_bEditorMenu = g_HardLevel = g_bZBufClear = g_bRadeon = g_bTrench = 0;
    g_bNetStart = 0;
    g_bPlayVideo = 1;
}

bool ParseCommandLine(const char* text)
{
    if (!text || !*text)
        return true;
    const std::string line = text;
    std::vector<Pair> pairs;
    std::size_t pos = 0;
    bool tooLong = false;
    // Pairs past CMDLINE_MAX_PAIRS are dropped without a message.
    while (pairs.size() < CMDLINE_MAX_PAIRS) {
        const std::size_t plus = line.find('+', pos);
        if (plus == std::string::npos)
            break;
        // The name runs to the next blank even across another plus: "+editor+video 0" gives one
        // pair named "editor+video". A last name with no blank after it is ignored.
        const std::size_t blank = line.find(' ', plus + 1);
        if (blank == std::string::npos)
            break;
        Pair p;
        p.name = line.substr(plus + 1, blank - plus - 1);
        // A plus also ends the value and stays unread for the next pair. In "+video +trench 1" the
        // blank is at 6 and the plus at 7, so video gets an empty value, which counts as on, and
        // trench is still found.
        std::size_t end = line.find_first_of(" +", blank + 1);
        if (end == std::string::npos)
            end = line.size();
        p.value = line.substr(blank + 1, end - blank - 1);
        // One overlong part rejects the whole line, before any flag is touched.
        if (p.name.size() > CMDLINE_MAX_PART || p.value.size() > CMDLINE_MAX_PART)
            tooLong = true;
        pairs.push_back(std::move(p));
        pos = end;
    }
    if (tooLong || pairs.empty()) {
        g_MessageBox("Error", kUsage);
        return false;
    }

    if (const Pair* p = FindPair(pairs, "video"))
        g_bPlayVideo = p->value != "0";
    if (const Pair* p = FindPair(pairs, "editor"))
        g_bEditorMenu = p->value != "0";
    // Anything but 1, 2 or 3 gives 0, including "03".
    if (const Pair* p = FindPair(pairs, "hardlevel"))
        g_HardLevel = p->value == "1" ? 1 : p->value == "2" ? 2 : p->value == "3" ? 3 : 0;
    if (const Pair* p = FindPair(pairs, "zbufclear"))
        g_bZBufClear = p->value != "0";
    // Only "1" turns this on, whereas the other switches are on for anything but "0".
    if (const Pair* p = FindPair(pairs, "radeon"))
        g_bRadeon = p->value == "1";
    if (const Pair* p = FindPair(pairs, "trench"))
        g_bTrench = p->value != "0";

    const Pair* ini = FindPair(pairs, "ini");
    const Pair* host = FindPair(pairs, "host");
    const Pair* join = FindPair(pairs, "join");
    const Pair* connect = FindPair(pairs, "connect");
    if (!ini && !host && !join && !connect)
        return true;
    // Wins over host, join and connect, needs no player name and makes no record, so g_pNetStart
    // may stay null while g_bNetStart is 1.
    if (ini) {
        g_bNetStart = 1;
        g_bPlayVideo = 0;
        return true;
    }
    const Pair* name = FindPair(pairs, "name");
    if (!name) {
        if (host)
            g_MessageBox("Error", "Missing parametr name for host in command line");
        else if (join)
            g_MessageBox("Error", "Missing parametr name in command line for join");
        else
            g_MessageBox("Error", "Missing parametr name in command line for connect");
        return false;
    }
    delete g_pNetStart;
    g_pNetStart = new TNetStartInfo;
    // Host wins when join or connect is given too.
    g_pNetStart->mode = host ? 0 : 1;
    g_pNetStart->port = DEFAULT_NET_PORT;
    if (const Pair* port = FindPair(pairs, "port")) {
        // A port that is not a number of 1..65535 would otherwise wrap round to some other port.
        char* end = nullptr;
        const unsigned long value = std::strtoul(port->value.c_str(), &end, 10);
        // Rejects an empty value (nothing read), "80x" (text left over) and "-1" (wraps to a huge
        // number); the default port set above then stays.
        if (end != port->value.c_str() && *end == 0 && value >= 1 && value <= 65535)
            g_pNetStart->port = static_cast<std::uint16_t>(value);
        else
            ReportError2("Wrong port in command line, the default is used: ", port->value);
    }
    g_pNetStart->name = plat::Cp1251ToUtf16(name->value);
    // Connect's address is preferred over join's; a host leaves the address empty.
    if (g_pNetStart->mode == 1)
        plat::CopyW(g_pNetStart->address, 280, plat::Cp1251ToUtf16(connect ? connect->value : join->value));
    g_bNetStart = 1;
    g_bPlayVideo = 0;
    return true;
}
