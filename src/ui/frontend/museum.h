#pragma once
// The picture gallery's exhibits: each a named exhibit with an optional text and a list of
// pictures, filed under two independent category lists; the gallery file Data\Museum\Museum.mus
// that holds them, its writer, and the import that replaces every name and text from a UTF-16
// text file. Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

constexpr const char* MUSEUM_FILE_PATH = "Data\\Museum\\Museum.mus";
constexpr const char* MUSEUM_COPY_LOG = "MuseumCopyLog.txt";
// An exhibit's name field in units, its terminator included.
constexpr int MUSEUM_NAME_UNITS = 40;
// A category name keeps at most this many characters; the rest of a longer one is skipped.
constexpr int MUSEUM_CATEGORY_MAX = 199;

struct TMuseumEntry {
    std::uint8_t category1 = 0;
    std::uint8_t category2 = 0;
    // NUL-terminated, at most 39 characters; what follows the terminator in the field is kept, so
    // that the file is written back as it was read.
    char16_t name[MUSEUM_NAME_UNITS] = {};
    std::u16string text;               // empty: no text
    std::vector<std::string> pictures; // entry names in Pictures.les; an empty one is an empty slot

    std::u16string Name() const;
    // Replaces the name (cut to 39 characters); the rest of the field is cleared.
    void SetName(std::u16string_view newName);
};

class TMuseumList {
public:
    TMuseumList() = default;
    // Reads the gallery file at a game path; a file that is missing or damaged leaves the list
    // empty and not loaded (the reason logged).
    explicit TMuseumList(const char* path);
    virtual ~TMuseumList();
    TMuseumList(const TMuseumList&) = delete;
    TMuseumList& operator=(const TMuseumList&) = delete;

    bool IsLoaded() const { return m_Loaded != 0; }
    // Reads the file's bytes in place of what the list held; false (the list emptied, the reason
    // logged) when they are damaged. Loaded only with entries and both category lists.
    bool Read(std::span<const std::uint8_t> bytes);
    // The file's bytes; false when they could not be assembled.
    bool Write(std::vector<std::uint8_t>& out) const;
    // Writes the gallery file at a game path; the previous file stays whole until the new one is.
    bool Save(const char* path) const;
    void Clear();

    std::uint8_t m_Loaded = 0;
    std::vector<std::unique_ptr<TMuseumEntry>> m_Entries;
    std::vector<std::u16string> m_Categories1;
    std::vector<std::u16string> m_Categories2;
};

// Replaces the category names, exhibit names and texts of the list from a UTF-16 text file (FF FE
// first; "#####" lines part the blocks) and writes every name change to MuseumCopyLog.txt. false
// when the file cannot be read or is not UTF-16.
bool ImportMuseumText(TMuseumList& list, const char* path);
// The same from the file's bytes; the log's bytes (FF FE and its lines) go to log.
bool ImportMuseumTextFrom(TMuseumList& list, std::span<const std::uint8_t> bytes, const std::string& path,
                          std::u16string& log);
