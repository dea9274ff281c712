/*
 * Keeps the player's network profiles: reads them from a binary file, edits them through a set of
 * controls and writes them back. Between a load and a commit the records live in g_NetProfiles,
 * with an index and a pointer that must name the same record. The button and list callbacks
 * collect the fields, change the records and then refill the controls from them. A commit copies
 * the current record to g_NetProfile and empties the list, but a file that was refused on reading
 * is overwritten only with explicit permission.
 */
#include "ui/frontend/net_profiles.h"

#include <algorithm>
#include <string>

#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"
#include "platform/paths.h"
#include "ui/widgets/drop_downs.h"
#include "ui/widgets/list_box.h"
#include "ui/widgets/text_windows.h"
#include "ui/widgets/window.h"

// Empty until a load, and again after a successful commit or a reset.
std::vector<TNetProfile> g_NetProfiles;
std::uint32_t g_NetProfileSelected = 0;
// Points into g_NetProfiles, so inserting, erasing or clearing makes it stale until
// PointAtSelected runs. Null while the list is empty.
TNetProfile* g_pCurNetProfile = nullptr;
// A copy rather than a pointer, so it stays usable after a commit has freed the list.
TNetProfile g_NetProfile = DefaultNetProfile();
TNetProfileControls g_NetProfileControls;

namespace {
// Set by a read that refused the profile file, cleared by a read that takes one, by a write the
// player allowed and with the records it was read into (`ResetNetProfiles`). Main thread only.
bool s_ProfilesRefused = false;
} // namespace

namespace {

// Two 32-bit values: the count of profiles, then the index of the selected one.
constexpr std::size_t kHeaderBytes = 8;
// Far beyond any list a person keeps, and it keeps the file small enough to read whole.
constexpr std::uint32_t kMaxProfiles = 10'000;
constexpr std::uint32_t kKeyBackspace = 8;

// Reads the whole field even past a terminator, so that the stream stands at the next field
// afterwards. Read errors are not reported here; ParseNetProfiles checks the stream once at the
// end.
void ReadText(TIfStreamMemory& s, char16_t (&field)[NET_PROFILE_TEXT_UNITS])
{
    for (char16_t& c : field) {
        std::uint16_t unit = 0;
        s.ReadU16(unit);
        c = static_cast<char16_t>(unit);
    }
    // A name or address that fills its field is cut by one unit rather than read past its end.
    field[NET_PROFILE_TEXT_UNITS - 1] = 0;
}

// From the first terminator on only zeros are written, so leftovers behind a shorter text do not
// reach the file. The last unit is zero in any case.
void WriteText(TOfStreamMemory& s, const char16_t (&field)[NET_PROFILE_TEXT_UNITS])
{
    bool ended = false;
    for (std::size_t i = 0; i < NET_PROFILE_TEXT_UNITS; ++i) {
        ended = ended || field[i] == 0 || i + 1 == NET_PROFILE_TEXT_UNITS;
        s.WriteU16(ended ? 0 : static_cast<std::uint16_t>(field[i]));
    }
}

// Brings the index and the pointer back in line after a change to the list. An index of 4 with 3
// records becomes 2; an empty list gives 0 and null.
void PointAtSelected()
{
    if (g_NetProfiles.empty()) {
        g_NetProfileSelected = 0;
        g_pCurNetProfile = nullptr;
        return;
    }
    g_NetProfileSelected = std::min<std::uint32_t>(g_NetProfileSelected,
                                                   static_cast<std::uint32_t>(g_NetProfiles.size() - 1));
    g_pCurNetProfile = &g_NetProfiles[g_NetProfileSelected];
}

// Leaves exactly one record, so that there is a current profile to edit even without a usable
// file.
void HoldDefaultProfile()
{
    g_NetProfiles.assign(1, DefaultNetProfile());
    g_NetProfileSelected = 0;
    PointAtSelected();
}

// A port typed as text: a decimal number from 1 to 65,535, or nothing.
bool ParsePort(std::u16string_view text, std::uint16_t& port)
{
    // Five digits reach 99,999 at most, so the sum below cannot overflow; the range test then
    // turns away a text such as "70000". The output is written only on success.
    if (text.empty() || text.size() > 5)
        return false;
    std::uint32_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

std::u16string PortText(std::uint16_t port)
{
    const std::string digits = std::to_string(port);
    return std::u16string(digits.begin(), digits.end());
}

void ShowWindow(TWindow* window, bool shown)
{
    // Controls are optional: a missing one is skipped.
    if (window != nullptr)
        window->m_Visible = shown ? 1 : 0;
}

void FocusNameField()
{
    TEditBox* name = g_NetProfileControls.name;
    if (name != nullptr && name->m_Parent != nullptr)
        name->m_Parent->SetFocusChild(name);
}

} // namespace

// New records start from this, so fields the controls do not supply still hold usable values.
TNetProfile DefaultNetProfile()
{
    TNetProfile p;
    SetNetProfileText(p.name, u"Player");
    SetNetProfileText(p.address, u"127.000.000.001");
    p.connection = NET_CONNECTION_LAN;
    p.port = NET_PROFILE_DEFAULT_PORT;
    return p;
}

// Clearing the whole field first supplies the terminator and removes the old text's tail. For the
// same reason the text must not be a view into the field itself.
void SetNetProfileText(char16_t (&field)[NET_PROFILE_TEXT_UNITS], std::u16string_view text)
{
    const std::size_t n = std::min(text.size(), NET_PROFILE_TEXT_UNITS - 1);
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy_n(text.begin(), n, field);
}

std::u16string NetProfileText(const char16_t (&field)[NET_PROFILE_TEXT_UNITS])
{
    std::size_t n = 0;
    // The bound stops the scan at the end of a field that has no terminator.
    while (n < NET_PROFILE_TEXT_UNITS && field[n] != 0)
        ++n;
    return std::u16string(field, n);
}

// The two outputs are touched only when the whole file is accepted; on false they keep what they
// held.
bool ParseNetProfiles(std::span<const std::uint8_t> bytes, std::vector<TNetProfile>& profiles,
                      std::uint32_t& selected)
{
    if (bytes.size() < kHeaderBytes) {
        ReportError("splayers.dat: the file is shorter than its header");
        return false;
    }
    // The cap keeps the length within a signed 32-bit value; the true size is still compared with
    // the count below.
    TIfStreamMemory s(bytes.data(), static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), 1u << 30)));
    std::uint32_t count = 0;
    std::uint32_t index = 0;
    s.ReadU32(count);
    s.ReadU32(index);
    // Checked before the count is used to allocate memory. Zero has to be refused as well, since
    // count - 1 below would wrap round.
    if (count == 0 || count > kMaxProfiles) {
        ReportErrorInt("splayers.dat: refused, it holds an impossible count of profiles: ", count);
        return false;
    }
    // The size must match exactly, so both a truncated file and one with extra bytes are refused.
    // The product is taken in 64 bits so that it cannot overflow.
    if (bytes.size() != kHeaderBytes + static_cast<std::uint64_t>(count) * NET_PROFILE_BYTES) {
        ReportErrorInt("splayers.dat: refused, its size does not match its count of profiles: ", count);
        return false;
    }
    std::vector<TNetProfile> read(count);
    for (TNetProfile& p : read) {
        ReadText(s, p.name);
        s.ReadU8(p.connection);
        s.ReadU8(p.reserved);
        ReadText(s, p.address);
        s.ReadU16(p.port);
        // An unknown connection kind is turned into LAN instead of costing the player the whole
        // file.
        if (p.connection > NET_CONNECTION_INTERNET_HOST)
            p.connection = NET_CONNECTION_LAN;
        p.reserved = 0;
    }
    if (s.Failed()) {
        ReportError("splayers.dat: refused, a profile is cut short");
        return false;
    }
    profiles = std::move(read);
    // An index beyond the list falls back to the last record: 7 with 3 profiles becomes 2.
    selected = std::min(index, count - 1);
    return true;
}

// The order of the fields must match ParseNetProfiles. An empty result means failure, as success
// always yields at least the header. The index is written as given, so the caller brings it into
// range first.
std::vector<std::uint8_t> SerializeNetProfiles(const std::vector<TNetProfile>& profiles, std::uint32_t selected)
{
    TOfStreamMemory s;
    s.WriteU32(static_cast<std::uint32_t>(profiles.size()));
    s.WriteU32(selected);
    for (const TNetProfile& p : profiles) {
        WriteText(s, p.name);
        s.WriteU8(p.connection);
        s.WriteU8(0);
        WriteText(s, p.address);
        s.WriteU16(p.port);
    }
    if (!s.Ok())
        return {};
    return std::vector<std::uint8_t>(s.Data(), s.Data() + s.Size());
}

// Each path ends with at least one record held. False means that the file could not be created or
// read; a file refused for its contents still returns true, and NetProfilesRefused tells the two
// apart.
bool LoadNetProfiles()
{
    const std::string hostPath = plat::ResolvePath(NET_PROFILES_PATH);
    std::vector<std::uint8_t> bytes;
    s_ProfilesRefused = false;
    if (!plat::FileExists(hostPath)) {
        // A first start: the file is made empty now, so that a folder that cannot be written is
        // known before the player has typed anything.
        HoldDefaultProfile();
        const std::size_t slash = hostPath.rfind('/');
        if (slash != std::string::npos)
            plat::MakeDirectories(hostPath.substr(0, slash));
        if (!plat::WriteFileAtomic(hostPath, nullptr, 0)) {
            ReportError2("Cannot create the profile file ", NET_PROFILES_PATH);
            return false;
        }
        return true;
    }
    if (!ReadGameFile(NET_PROFILES_PATH, bytes, kHeaderBytes + std::size_t{kMaxProfiles} * NET_PROFILE_BYTES)) {
        ReportError2("Cannot read the profile file ", NET_PROFILES_PATH);
        HoldDefaultProfile();
        s_ProfilesRefused = true;
        return false;
    }
    // An empty file is what a first start leaves behind, so it counts as no profiles yet and not
    // as damage.
    if (bytes.empty()) {
        HoldDefaultProfile();
        return true;
    }
    std::vector<TNetProfile> profiles;
    std::uint32_t selected = 0;
    if (!ParseNetProfiles(bytes, profiles, selected)) {
        // The refused file stays as it is until the player says it may be replaced.
        HoldDefaultProfile();
        s_ProfilesRefused = true;
        return true;
    }
    g_NetProfiles = std::move(profiles);
    g_NetProfileSelected = selected;
    PointAtSelected();
    return true;
}

bool NetProfilesRefused()
{
    return s_ProfilesRefused;
}

// Has three outcomes once records are held. A refused file without permission leaves the disk
// alone, yet the current profile is still taken into g_NetProfile and the list dropped. A failed
// write keeps the list and the old g_NetProfile, so the commit can be tried again. Success takes
// the profile and empties the list.
bool CommitNetProfiles(bool replaceRefused)
{
    if (g_NetProfiles.empty()) {
        ReportError("CommitNetProfiles: no profiles are held to write");
        return false;
    }
    // Makes sure that the index about to be written and the pointer read below are valid.
    PointAtSelected();
    if (s_ProfilesRefused && !replaceRefused) {
        ReportError2("The profile file was refused when read and is kept as it is: ", NET_PROFILES_PATH);
        g_NetProfile = *g_pCurNetProfile;
        g_NetProfiles.clear();
        g_NetProfiles.shrink_to_fit();
        PointAtSelected();
        return false;
    }
    const std::vector<std::uint8_t> bytes = SerializeNetProfiles(g_NetProfiles, g_NetProfileSelected);
    const std::string hostPath = plat::ResolvePath(NET_PROFILES_PATH);
    const std::size_t slash = hostPath.rfind('/');
    if (slash != std::string::npos)
        plat::MakeDirectories(hostPath.substr(0, slash));
    if (bytes.empty() || !plat::WriteFileAtomic(hostPath, bytes.data(), bytes.size())) {
        ReportError2("Cannot write the profile file ", NET_PROFILES_PATH);
        return false;
    }
    s_ProfilesRefused = false;
    // Must come before the clear, because the pointer refers to a record in the list.
    g_NetProfile = *g_pCurNetProfile;
    g_NetProfiles.clear();
    g_NetProfiles.shrink_to_fit();
    PointAtSelected();
    return true;
}

// Writes nothing, and leaves g_NetProfile as it was. The controls are only forgotten, not
// destroyed.
void ResetNetProfiles()
{
    g_NetProfiles.clear();
    g_NetProfiles.shrink_to_fit();
    g_NetProfileSelected = 0;
    g_pCurNetProfile = nullptr;
    g_NetProfileControls = {};
    s_ProfilesRefused = false;
}

void StoreNetProfileFields(TNetProfile& profile, const TNetProfileFields& fields)
{
    SetNetProfileText(profile.name, fields.name);
    // Without the connection controls only the name is stored; address, port and connection keep
    // their values.
    if (!fields.withConnection)
        return;
    SetNetProfileText(profile.address, fields.address);
    std::uint16_t port = 0;
    if (ParsePort(fields.port, port))
        profile.port = port;
    else
        ReportError("Profile: the port must be a number from 1 to 65535; the old port is kept");
    profile.connection = fields.connection <= NET_CONNECTION_INTERNET_HOST ? fields.connection : NET_CONNECTION_LAN;
}

// True only when a new record was inserted. False also covers the case where an existing record of
// that name was updated and selected, so callers must not read it as nothing changed.
bool AddNetProfileRecord(const TNetProfileFields& fields)
{
    // Cut to the length a field can hold before comparing, so that an overlong name still finds
    // the record stored under its shortened form.
    const std::u16string name = fields.name.substr(0, NET_PROFILE_TEXT_UNITS - 1);
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < g_NetProfiles.size(); ++i) {
        if (NetProfileText(g_NetProfiles[i].name) != name)
            continue;
        // The record of that name takes the fields and becomes the current one, so that no two
        // records share a name and the current one is not overwritten with another's.
        StoreNetProfileFields(g_NetProfiles[i], fields);
        g_NetProfileSelected = static_cast<std::uint32_t>(i);
        PointAtSelected();
        return false;
    }
    if (g_NetProfiles.size() >= kMaxProfiles) {
        ReportError("Profile: the list is full");
        return false;
    }
    TNetProfile added = DefaultNetProfile();
    StoreNetProfileFields(added, fields);
    // New records go to the front, which shifts the others by one and may move them in memory;
    // hence the index of 0 and the fresh pointer.
    g_NetProfiles.insert(g_NetProfiles.begin(), added);
    g_NetProfileSelected = 0;
    PointAtSelected();
    return true;
}

bool DeleteNetProfileRecord()
{
    // The last record cannot be deleted, so the list never becomes empty this way.
    if (g_NetProfiles.size() < 2)
        return false;
    PointAtSelected();
    g_NetProfiles.erase(g_NetProfiles.begin() + g_NetProfileSelected);
    // The record before the deleted one becomes current: with 3 records, deleting index 2 selects
    // 1. Deleting index 0 selects the record that moved into its place.
    g_NetProfileSelected = g_NetProfileSelected > 0 ? g_NetProfileSelected - 1 : 0;
    PointAtSelected();
    return true;
}

bool SelectNetProfileRecord(const TNetProfileFields& fields, std::int32_t row)
{
    if (g_pCurNetProfile == nullptr)
        return false;
    // The edits go to the record being left before the selection moves. This happens even when the
    // row turns out to be invalid.
    StoreNetProfileFields(*g_pCurNetProfile, fields);
    if (row < 0 || static_cast<std::size_t>(row) >= g_NetProfiles.size())
        return false;
    g_NetProfileSelected = static_cast<std::uint32_t>(row);
    PointAtSelected();
    return true;
}

// The name falls back to the current record when there is no name control, so that storing the
// fields does not blank it. Connection data counts only when all three of its controls exist.
TNetProfileFields ReadNetProfileFields()
{
    const TNetProfileControls& c = g_NetProfileControls;
    TNetProfileFields fields;
    if (c.name != nullptr)
        fields.name = c.name->Text();
    else if (g_pCurNetProfile != nullptr)
        fields.name = NetProfileText(g_pCurNetProfile->name);
    fields.withConnection = c.address != nullptr && c.port != nullptr && c.connection != nullptr;
    if (fields.withConnection) {
        fields.address = c.address->Text();
        fields.port = c.port->Text();
        fields.connection = c.connection->GetSelected();
    }
    return fields;
}

// The address shows only for the Internet kind, while the port shows for every kind except LAN, so
// the host kind has a port but no address.
void ApplyNetConnectionRule(std::uint8_t connection)
{
    ShowWindow(g_NetProfileControls.address, connection == NET_CONNECTION_INTERNET);
    ShowWindow(g_NetProfileControls.port, connection != NET_CONNECTION_LAN);
}

void FillNetProfileControls()
{
    TNetProfileControls& c = g_NetProfileControls;
    if (c.list != nullptr) {
        // Rows are added in record order, so a row's number is the index of its record, which
        // SelectNetProfile relies on.
        c.list->Clear();
        for (const TNetProfile& p : g_NetProfiles) {
            const std::u16string name = NetProfileText(p.name);
            // The list skips empty texts; a row must stand for every record.
            c.list->AddString(name.empty() ? u"-" : name.c_str());
        }
        c.list->m_Selected = g_pCurNetProfile != nullptr && g_NetProfileSelected < g_NetProfiles.size()
                                 ? static_cast<std::int16_t>(g_NetProfileSelected)
                                 : std::int16_t{-1};
        c.list->UpdateScroll();
    }
    if (g_pCurNetProfile == nullptr)
        return;
    const TNetProfile& p = *g_pCurNetProfile;
    if (c.name != nullptr)
        c.name->SetText(NetProfileText(p.name));
    if (c.address != nullptr)
        c.address->SetText(NetProfileText(p.address));
    if (c.port != nullptr)
        c.port->SetText(PortText(p.port));
    if (c.connection != nullptr) {
        // The selector offers the two kinds a person chooses; the command line's host kind shows
        // as the Internet.
        const std::uint8_t shown = std::min<std::uint8_t>(p.connection, NET_CONNECTION_INTERNET);
        // Held within the selector's items, and 0 when it has none. The visibility rule below uses
        // the stored kind, so a host profile hides the address although the selector shows the
        // Internet.
        c.connection->SetSelected(std::min<std::uint8_t>(shown, c.connection->ItemCount() > 0
                                                                    ? c.connection->ItemCount() - 1
                                                                    : 0));
        ApplyNetConnectionRule(p.connection);
    }
}

void AddNetProfile(TButton*, std::int32_t, std::int32_t)
{
    // The result is ignored because the controls need refilling even when an existing record was
    // updated instead.
    AddNetProfileRecord(ReadNetProfileFields());
    FillNetProfileControls();
    FocusNameField();
}

void DeleteNetProfile(TButton*, std::int32_t, std::int32_t)
{
    if (!DeleteNetProfileRecord())
        return;
    FillNetProfileControls();
}

void SelectNetProfile(TListBox* list, std::int32_t, std::int32_t)
{
    // The row and the fields are read before the refill, which clears the list and overwrites the
    // controls. Without a list the row is -1: the edits are stored and the selection stays.
    const std::int32_t row = list != nullptr ? list->m_Selected : -1;
    SelectNetProfileRecord(ReadNetProfileFields(), row);
    FillNetProfileControls();
    FocusNameField();
}

namespace {

// The key just typed is the field's last character; it goes again unless it belongs.
void FilterTypedKey(TEditBox* box, std::uint32_t key, bool allowDot)
{
    // If the last character is not the key, the key added nothing to the end of the text, so
    // nothing may be removed. Typing "a" after "80" gives "80a", and the "a" is taken off again.
    if (box == nullptr || key == kKeyBackspace || box->Text().empty() || box->Text().back() != key)
        return;
    const bool digit = key >= u'0' && key <= u'9';
    if (!digit && !(allowDot && key == u'.'))
        box->DeleteLastChar();
}

} // namespace

void PortKeyFilter(TEditBox* box, std::uint32_t key)
{
    FilterTypedKey(box, key, false);
}

// Judges single characters only, digits and dots, not whether the text forms a complete address.
void AddressKeyFilter(TEditBox* box, std::uint32_t key)
{
    FilterTypedKey(box, key, true);
}
