// The gallery's text import: any text file replaces names and texts within their bounds, never a
// crash. The list has names in both category lists and entries whose category indices pass them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/frontend/museum.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TMuseumList list;
    list.m_Categories1 = {u"a", u"b"};
    list.m_Categories2 = {u"c"};
    for (std::uint8_t i = 0; i < 4; ++i) {
        auto e = std::make_unique<TMuseumEntry>();
        e->category1 = i;
        e->category2 = static_cast<std::uint8_t>(i * 100);
        e->SetName(u"name");
        list.m_Entries.push_back(std::move(e));
    }
    std::u16string log;
    ImportMuseumTextFrom(list, {data, size}, "fuzz", log);
    return 0;
}
