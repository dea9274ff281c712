/*
 * Loads a gallery of named entries and two category lists from a binary file, writes them back,
 * and replaces their names and texts from a UTF-16 text file. A load goes from the file's bytes
 * through TMuseumReader into local lists, which move into TMuseumList once the end mark has been
 * read, so a damaged file leaves an empty list and not half a one. Write mirrors the reader field
 * by field, and a change to one side needs the same change in the other. A text import works on a
 * list already loaded, because the number of lines it reads comes from that list.
 */
#include "ui/frontend/museum.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"
#include "core/text_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

// The closing zero is part of each mark: sizeof takes it in, so 7 and 10 bytes are compared on
// reading and written on saving.
constexpr char kMagic[7] = {'M', 'U', 'S', 'E', 'U', 'M', 0};
constexpr char kEndMagic[10] = {'E', 'N', 'D', 'M', 'U', 'S', 'E', 'U', 'M', 0};
// The smallest entry: two category bytes, the name, a text length of 0 and a picture count of 0.
constexpr std::int64_t kMinEntryBytes = 1 + 1 + 2 * MUSEUM_NAME_UNITS + 4 + 2;
// The smallest category name: its length and its terminator.
constexpr std::int64_t kMinCategoryBytes = 4 + 2;
// Stands alone on a line between the blocks of the import text; the binary file does not use it.
constexpr std::u16string_view kSeparator = u"#####";

std::string Narrow(std::u16string_view text)
{
    return plat::Utf16ToUtf8(text);
}

// The string up to its first NUL.
std::u16string UpToNul(std::u16string s)
{
    // Reader and writer both cut at the first NUL, so a string with a NUL inside, such as "ab",
    // NUL, "c", is kept and saved as "ab" with length 2.
    const std::size_t nul = s.find(u'\0');
    if (nul != std::u16string::npos)
        s.resize(nul);
    return s;
}

// Reads `units` UTF-16LE units.
std::u16string ReadUnits(TIfStreamMemory& in, std::uint32_t units)
{
    // The results of the single reads are not looked at, and the string is allocated in full
    // first. The caller must therefore have checked that 2 * units bytes are left in the stream.
    std::u16string s(units, u'\0');
    for (std::uint32_t i = 0; i < units; ++i) {
        std::uint16_t u = 0;
        in.ReadU16(u);
        s[i] = static_cast<char16_t>(u);
    }
    return s;
}

// Reads the parts of the file in order from a stream it does not own. Each length or count is held
// against the bytes left before anything is allocated or skipped by it, and the first failure ends
// the load.
class TMuseumReader {
public:
    explicit TMuseumReader(TIfStreamMemory& in)
        : m_In(in)
    {
    }

    // Returns false in every case, so that a check can log its reason and leave in one statement.
    bool Fail(const std::string& reason)
    {
        ReportError("Museum file: " + reason + "; the gallery is not loaded");
        return false;
    }

    // A u32 count of records of at least minBytes each that the bytes left can hold.
    bool Count(std::uint32_t& n, std::int64_t minBytes, const char* what)
    {
        if (!m_In.ReadU32(n))
            return Fail(std::string("the file ends before the ") + what);
        // The product is taken in 64 bits, where the largest u32 count cannot overflow. The test
        // bounds the caller's reserve or resize by the file's size; it does not promise that the
        // records fit, since each may be longer than the minimum.
        if (static_cast<std::int64_t>(n) * minBytes > m_In.Remaining())
            return Fail(std::string("the ") + what + " " + std::to_string(n) + " does not fit in the file");
        return true;
    }

    // A length-prefixed UTF-16 string of at most keep characters (the rest skipped) and its NUL unit.
    bool WideString(std::u16string& out, std::uint32_t keep, const char* what)
    {
        std::uint32_t length = 0;
        if (!m_In.ReadU32(length))
            return Fail(std::string("the file ends before the length of ") + what);
        // The added unit is the terminator, which the length does not count: length 5 needs 12
        // bytes.
        if ((static_cast<std::int64_t>(length) + 1) * 2 > m_In.Remaining())
            return Fail(std::string("the length ") + std::to_string(length) + " of " + what + " passes the end");
        const std::uint32_t kept = std::min(length, keep);
        out = UpToNul(ReadUnits(m_In, kept));
        // Passes the units beyond keep and the terminator. With length 5 and keep 3, three units
        // were read and (5 - 3 + 1) * 2 = 6 bytes are skipped. The check above keeps this within
        // the stream's 32-bit positions.
        m_In.Seek(m_In.Pos() + static_cast<std::int32_t>((length - kept + 1) * 2));
        return true;
    }

    // Fills one entry: categories, fixed-width name, text, pictures. The category and name reads
    // are not tested one by one; a file that ends among them is caught when the text length cannot
    // be read.
    bool Entry(TMuseumEntry& e)
    {
        m_In.ReadU8(e.category1);
        m_In.ReadU8(e.category2);
        for (char16_t& u : e.name) {
            std::uint16_t v = 0;
            m_In.ReadU16(v);
            u = static_cast<char16_t>(v);
        }
        // A name that fills the field has no terminator of its own.
        e.name[MUSEUM_NAME_UNITS - 1] = 0;
        TrimName(e.name);

        std::uint32_t textLength = 0;
        if (!m_In.ReadU32(textLength))
            return Fail("the file ends inside an entry");
        // An entry's text of length 0 has no terminator in the file, unlike an empty category
        // name, which still has one. Skipping two bytes here regardless would shift everything
        // that follows.
        if (textLength > 0) {
            if ((static_cast<std::int64_t>(textLength) + 1) * 2 > m_In.Remaining())
                return Fail("the text length " + std::to_string(textLength) + " passes the end");
            e.text = UpToNul(ReadUnits(m_In, textLength));
            m_In.Seek(m_In.Pos() + 2);
            TrimText(e.text);
        }

        std::uint16_t pictures = 0;
        if (!m_In.ReadU16(pictures))
            return Fail("the file ends before an entry's picture count");
        if (static_cast<std::int64_t>(pictures) * 4 > m_In.Remaining())
            return Fail("the picture count " + std::to_string(pictures) + " does not fit in the file");
        e.pictures.resize(pictures);
        for (std::string& picture : e.pictures) {
            // Picture names are single bytes, not UTF-16 units, so the check and the skip count
            // length + 1 bytes. A length of 0 again stands alone without a terminator and leaves
            // an empty name in the list, which keeps its place.
            std::uint32_t length = 0;
            if (!m_In.ReadU32(length))
                return Fail("the file ends before a picture name");
            if (length == 0)
                continue;
            if (static_cast<std::int64_t>(length) + 1 > m_In.Remaining())
                return Fail("the picture name length " + std::to_string(length) + " passes the end");
            picture.assign(reinterpret_cast<const char*>(m_In.Data() + m_In.Pos()), length);
            // Drops whatever follows a NUL inside the name; the stream still moves by the length
            // stored in the file.
            picture.resize(std::strlen(picture.c_str()));
            m_In.Seek(m_In.Pos() + static_cast<std::int32_t>(length + 1));
        }
        return true;
    }

    // Cuts trailing blanks by moving the terminator: for "Axe" and two blanks, end is 5, cut is 3,
    // and name[3] becomes 0. The name must hold a NUL, as the search for its end has no other
    // bound; Entry sets the last unit to 0 first.
    static void TrimName(char16_t (&name)[MUSEUM_NAME_UNITS])
    {
        int end = 0;
        while (name[end] != 0)
            ++end;
        int cut = end;
        while (cut > 0 && name[cut - 1] == u' ')
            --cut;
        // A name of blanks alone stays as it is.
        if (cut > 0 && cut < end)
            name[cut] = 0;
    }

    // Removes line ends from the tail only, leaving blanks and inner line ends. A text made of
    // nothing but line ends comes out unchanged, because cut reaches 0.
    static void TrimText(std::u16string& text)
    {
        std::size_t cut = text.size();
        while (cut > 0 && (text[cut - 1] == u'\r' || text[cut - 1] == u'\n'))
            --cut;
        if (cut > 0)
            text.resize(cut);
    }

private:
    TIfStreamMemory& m_In;
};

// The counterpart of WideString: length without the terminator, the units, then a zero unit, even
// for an empty string.
bool WriteWide(TOfStreamMemory& out, std::u16string_view s)
{
    out.WriteU32(static_cast<std::uint32_t>(s.size()));
    for (char16_t u : s)
        out.WriteU16(static_cast<std::uint16_t>(u));
    out.WriteU16(0);
    return out.Ok();
}

} // namespace

std::u16string TMuseumEntry::Name() const
{
    // Bounded by the field as well as by the NUL, so a name that fills the whole field is not read
    // past its end.
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(MUSEUM_NAME_UNITS) && name[n] != 0)
        ++n;
    return std::u16string(name, n);
}

void TMuseumEntry::SetName(std::u16string_view newName)
{
    // The whole field is zeroed first because Write saves every unit of it; otherwise the tail of
    // a longer old name would go into the file. At most MUSEUM_NAME_UNITS - 1 units are copied,
    // which leaves the last one as terminator.
    std::fill(std::begin(name), std::end(name), u'\0');
    const std::size_t n = std::min<std::size_t>(newName.size(), MUSEUM_NAME_UNITS - 1);
    std::copy_n(newName.begin(), n, name);
}

TMuseumList::TMuseumList(const char* path)
{
    std::vector<std::uint8_t> bytes;
    if (path == nullptr || !ReadGameFile(path, bytes)) {
        ReportError(std::string("Museum file: cannot open ") + (path != nullptr ? path : "(no path)"));
        return;
    }
    // The result is dropped, as a constructor cannot return it. A refused file shows as m_Loaded 0
    // with empty lists.
    Read(bytes);
}

TMuseumList::~TMuseumList() = default;

void TMuseumList::Clear()
{
    m_Loaded = 0;
    m_Entries.clear();
    m_Categories1.clear();
    m_Categories2.clear();
}

// Replaces the list's whole content. The old content goes first, even when the new bytes are then
// refused. Bytes after the end mark are ignored.
bool TMuseumList::Read(std::span<const std::uint8_t> bytes)
{
    Clear();
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        ReportError("Museum file: the file is too large; the gallery is not loaded");
        return false;
    }
    TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    TMuseumReader reader(in);
    char magic[sizeof kMagic] = {};
    if (in.Read(magic, sizeof magic) != static_cast<std::int32_t>(sizeof magic) ||
        std::memcmp(magic, kMagic, sizeof magic) != 0)
        return reader.Fail("the file does not begin with MUSEUM");

    std::vector<std::unique_ptr<TMuseumEntry>> entries;
    std::vector<std::u16string> categories[2];
    std::uint32_t count = 0;
    if (!reader.Count(count, kMinEntryBytes, "entry count"))
        return false;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<TMuseumEntry>();
        if (!reader.Entry(*entry))
            return false;
        entries.push_back(std::move(entry));
    }
    for (auto& list : categories) {
        if (!reader.Count(count, kMinCategoryBytes, "category count"))
            return false;
        list.resize(count);
        for (std::u16string& name : list)
            if (!reader.WideString(name, MUSEUM_CATEGORY_MAX, "a category name"))
                return false;
    }
    char end[sizeof kEndMagic] = {};
    if (in.Read(end, sizeof end) != static_cast<std::int32_t>(sizeof end) ||
        std::memcmp(end, kEndMagic, sizeof end) != 0)
        return reader.Fail("the file does not end with ENDMUSEUM");

    m_Entries = std::move(entries);
    m_Categories1 = std::move(categories[0]);
    m_Categories2 = std::move(categories[1]);
    // A well-formed file with no entries, or with either category list empty, still returns true
    // but leaves m_Loaded at 0, so the two answers differ.
    m_Loaded = !m_Entries.empty() && !m_Categories1.empty() && !m_Categories2.empty() ? 1 : 0;
    return true;
}

// Builds the file in a local stream and touches out only when everything has succeeded.
bool TMuseumList::Write(std::vector<std::uint8_t>& out) const
{
    TOfStreamMemory s;
    s.Write(kMagic, sizeof kMagic);
    s.WriteU32(static_cast<std::uint32_t>(m_Entries.size()));
    for (const auto& e : m_Entries) {
        s.WriteU8(e->category1);
        s.WriteU8(e->category2);
        for (char16_t u : e->name)
            s.WriteU16(static_cast<std::uint16_t>(u));
        const std::u16string text = UpToNul(e->text);
        if (text.empty()) {
            s.WriteU32(0);
        } else {
            WriteWide(s, text);
        }
        // The count field has 16 bits: 65536 pictures would be stored as 0, and a reader would
        // take the first picture name for the next part of the file.
        if (e->pictures.size() > 0xFFFF) {
            ReportError("Museum file: an entry holds more than 65535 pictures; nothing is written");
            return false;
        }
        s.WriteU16(static_cast<std::uint16_t>(e->pictures.size()));
        for (const std::string& picture : e->pictures) {
            const std::size_t length = std::strlen(picture.c_str());
            s.WriteU32(static_cast<std::uint32_t>(length));
            if (length > 0) {
                s.Write(picture.c_str(), static_cast<std::int32_t>(length));
                s.WriteU8(0);
            }
        }
    }
    for (const auto* list : {&m_Categories1, &m_Categories2}) {
        s.WriteU32(static_cast<std::uint32_t>(list->size()));
        for (const std::u16string& name : *list)
            WriteWide(s, UpToNul(name));
    }
    s.Write(kEndMagic, sizeof kEndMagic);
    // The writes above are not tested singly; the stream is asked once for all of them.
    if (!s.Ok())
        return false;
    out.assign(s.Data(), s.Data() + s.Size());
    return true;
}

bool TMuseumList::Save(const char* path) const
{
    std::vector<std::uint8_t> bytes;
    // The order matters: the file is reached only after Write has built the complete image, so a
    // list that cannot be written leaves the existing file alone.
    if (path == nullptr || !Write(bytes) ||
        !plat::WriteFileAtomic(plat::ResolvePath(path), bytes.data(), bytes.size())) {
        ReportError(std::string("Cant save museum file. Maybe file readonly. Clear readonly and try again: ") +
                    (path != nullptr ? path : "(no path)"));
        return false;
    }
    return true;
}

// ---- text import ---------------------------------------------------------------------------------

namespace {

std::u16string NextLine(TIfStreamMemory& in)
{
    std::vector<char16_t> line(GETLINE_CAPACITY);
    const int n = GetLine(in, line.data(), GETLINE_CAPACITY);
    // A negative count from GetLine becomes an empty string, so callers cannot tell it from a
    // blank line.
    return std::u16string(line.data(), static_cast<std::size_t>(std::max(n, 0)));
}

std::u16string LinesUpToSeparator(TIfStreamMemory& in, bool withLineEnds)
{
    std::vector<char16_t> text(GETLINES_CAPACITY + 1);
    const int n = GetLinesToString(in, text.data(), static_cast<int>(text.size()), kSeparator, withLineEnds);
    return std::u16string(text.data(), static_cast<std::size_t>(std::max(n, 0)));
}

// Takes one line whatever it holds. A wrong line is logged and the import goes on with the line
// after it.
void ExpectSeparator(TIfStreamMemory& in)
{
    const std::u16string line = NextLine(in);
    if (line != kSeparator)
        ReportError("No ######: " + Narrow(line));
}

// The index counts from 0. It comes from the file and may lie beyond the list, in which case the
// log shows "?" and the import continues.
std::u16string CategoryName(const std::vector<std::u16string>& list, std::uint8_t index, std::size_t entry)
{
    if (index < list.size())
        return list[index];
    ReportError("ImportMuseumText: entry " + std::to_string(entry) + " names category " + std::to_string(index) +
                ", which does not exist");
    return u"?";
}

} // namespace

bool ImportMuseumTextFrom(TMuseumList& list, std::span<const std::uint8_t> bytes, const std::string& path,
                          std::u16string& log)
{
    // The log starts afresh with a byte order mark, so it is never empty, even when the import is
    // refused below.
    log.assign(1, u'\xFEFF');
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        ReportError("Cannot find file for read.: " + path);
        return false;
    }
    TIfStreamMemory in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (!SkipUtf16Sign(in)) {
        ReportError("Not text unicode file.: " + path);
        return false;
    }
    // The list sets how many lines are read, so the text must have one line for each existing
    // category, in the same order. The categories come before the entries, and the log below
    // therefore shows their new names.
    for (std::u16string& name : list.m_Categories1)
        name = NextLine(in).substr(0, MUSEUM_CATEGORY_MAX);
    NextLine(in); // the separator
    for (std::u16string& name : list.m_Categories2)
        name = NextLine(in).substr(0, MUSEUM_CATEGORY_MAX);
    NextLine(in); // the separator

    for (std::size_t i = 0; i < list.m_Entries.size(); ++i) {
        TMuseumEntry& e = *list.m_Entries[i];
        std::u16string name = LinesUpToSeparator(in, false);
        if (name.size() >= static_cast<std::size_t>(MUSEUM_NAME_UNITS)) {
            ReportError("Too long string (max 40 chars): " + Narrow(name));
            name.resize(MUSEUM_NAME_UNITS - 1);
        }
        // Taken before SetName overwrites it, for the "new (old)" line of the log.
        const std::u16string oldName = e.Name();
        e.SetName(name);
        log += e.Name() + u" (" + oldName + u" ), " + CategoryName(list.m_Categories1, e.category1, i) + u" , " +
               CategoryName(list.m_Categories2, e.category2, i) + u"\r\n";

        e.text.clear();
        const TMuseumEntry* same = nullptr;
        // Looks only at earlier entries, which already have their new names and texts. An entry
        // that repeats a name has no text block in the file and copies the first match's text.
        // Names are compared after cutting to the field, so two that differ only beyond it count
        // as the same.
        for (std::size_t j = 0; j < i && same == nullptr; ++j)
            if (list.m_Entries[j]->Name() == e.Name())
                same = list.m_Entries[j].get();
        if (same != nullptr) {
            e.text = same->text;
        } else {
            ExpectSeparator(in);
            e.text = LinesUpToSeparator(in, true);
            // Empty lines alone are no text.
            if (e.text.find_first_not_of(u"\r\n") == std::u16string::npos)
                e.text.clear();
        }
        ExpectSeparator(in);
    }
    return true;
}

bool ImportMuseumText(TMuseumList& list, const char* path)
{
    const std::string name = path != nullptr ? path : "(no path)";
    std::vector<std::uint8_t> bytes;
    if (path == nullptr || !ReadGameFile(path, bytes)) {
        ReportError("Cannot find file for read.: " + name);
        return false;
    }
    std::u16string log;
    // The result is kept until the log is written, so a refused import still leaves a log, holding
    // just the mark. A log that cannot be written is reported but does not change the result.
    const bool ok = ImportMuseumTextFrom(list, bytes, name, log);
    std::vector<std::uint8_t> logBytes;
    logBytes.reserve(log.size() * 2);
    for (char16_t u : log) {
        // Low byte first, which is UTF-16LE on any machine: the mark U+FEFF becomes FF FE at the
        // start of the file.
        logBytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        logBytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    if (!plat::WriteFileAtomic(plat::ResolvePath(MUSEUM_COPY_LOG), logBytes.data(), logBytes.size()))
        ReportError(std::string("Cannot create file: ") + MUSEUM_COPY_LOG);
    return ok;
}
