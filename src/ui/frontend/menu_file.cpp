#include "ui/frontend/menu_file.h"

#include <string_view>

#include "core/commented_reader.h"
#include "core/error_log.h"
#include "core/file_bytes.h"
#include "core/memory_stream.h"

std::vector<TMenuRecord> g_MenuRecords;

namespace {

// Words are at most 255 characters long.
constexpr std::size_t kWordBuffer = 256;

class TMenuReader {
public:
    explicit TMenuReader(std::span<const std::uint8_t> text)
        : m_In(text.data(), static_cast<std::int32_t>(text.size()))
    {
    }

    // The next value word: comments before it are skipped. A comment opens with a word beginning
    // with "{" and runs to the first word that ends with "}" or begins with it, the opening word
    // itself included.
    bool Word(std::string& out)
    {
        char word[kWordBuffer];
        if (!ReadTextWord(m_In, word, sizeof word))
            return false;
        while (word[0] == '{') {
            bool closed = std::string_view(word).back() == '}';
            while (!closed) {
                if (!ReadTextWord(m_In, word, sizeof word))
                    return false;
                // A word may hold a zero byte and read as empty.
                const std::string_view w = word;
                closed = !w.empty() && (w.front() == '}' || w.back() == '}');
            }
            if (!ReadTextWord(m_In, word, sizeof word))
                return false;
        }
        out = word;
        return true;
    }
    // A number truncated to the field's width, as the C library converts it.
    template <class T>
    bool Number(T& out)
    {
        std::string word;
        if (!Word(word))
            return false;
        out = static_cast<T>(static_cast<std::uint32_t>(DecimalToInt(word.c_str())));
        return true;
    }

private:
    TIfStreamMemory m_In;
};

bool ReadItem(TMenuReader& r, TMenuItemRecord& item)
{
    return r.Number(item.type) && r.Word(item.name) && r.Number(item.pictureId) && r.Number(item.x) &&
           r.Number(item.y) && r.Number(item.w) && r.Number(item.h) && r.Number(item.handler) &&
           r.Number(item.hotkey);
}

bool ReadMenu(TMenuReader& r, TMenuRecord& menu)
{
    std::uint8_t count = 0;
    if (!(r.Word(menu.library) && r.Word(menu.background) && r.Number(menu.pictureId) && r.Number(menu.x) &&
          r.Number(menu.y) && r.Number(menu.w) && r.Number(menu.h) && r.Number(count)))
        return false;
    menu.items.resize(count);
    for (TMenuItemRecord& item : menu.items)
        if (!ReadItem(r, item))
            return false;
    return true;
}

} // namespace

bool ParseMenuTxt(std::span<const std::uint8_t> text, std::vector<TMenuRecord>& out)
{
    TMenuReader r(text);
    std::uint8_t count = 0;
    if (!r.Number(count)) {
        ReportError("Data\\Menu.txt: the menu count is missing");
        return false;
    }
    std::vector<TMenuRecord> menus(count);
    for (std::size_t i = 0; i < menus.size(); ++i)
        if (!ReadMenu(r, menus[i])) {
            ReportErrorInt("Data\\Menu.txt: the file ends inside menu ", static_cast<long long>(i));
            return false;
        }
    out = std::move(menus);
    return true;
}

void ReadMenuTxt()
{
    if (!g_MenuRecords.empty())
        return;
    std::vector<std::uint8_t> text;
    if (!ReadGameFile(MENU_FILE_PATH, text)) {
        ReportError("Data\\Menu.txt not open");
        return;
    }
    ParseMenuTxt(text, g_MenuRecords);
}

void FreeMenuTxt()
{
    g_MenuRecords.clear();
    g_MenuRecords.shrink_to_fit();
}
