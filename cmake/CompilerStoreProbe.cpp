// Built and run at configure time with the project's own compiler flags.
// Debian's GCC 12 at -O2 and above dropped the stores of two fields of a
// freshly built aggregate before it was copied into a vector (RTL dead-store
// elimination); the same shape stands in the card parsers, the card writer
// and the fragment sorting. flatten inlines as much as the program's larger
// functions do, so the probe meets the fault at any optimisation level.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

struct Page
{
    int Hour = 0;
    int Minute = 0;
    std::uint8_t ClassCode = 0;
    int PageRr = 0;
    int Position = 0;
    std::array<std::uint8_t, 1000> Samples{};
};

static Page MakePage(int hour, int minute, std::uint8_t code, int rr)
{
    Page p;
    p.Hour = hour;
    p.Minute = minute;
    p.ClassCode = code;
    p.PageRr = rr;
    for (std::size_t i = 0; i < p.Samples.size(); ++i)
        p.Samples[i] = static_cast<std::uint8_t>(i * 7);
    return p;
}

__attribute__((noipa)) static bool Kept(const std::vector<Page> &pages)
{
    std::printf("%d %d 0x%02x %d\n", pages[0].Hour, pages[0].Minute, pages[0].ClassCode, pages[0].PageRr);
    return pages[0].Minute == 10 && pages[0].ClassCode == 0x05 && pages[0].PageRr == 160 && pages[1].PageRr == 30;
}

[[gnu::flatten]] int main()
{
    std::vector<Page> pages;
    pages.push_back(MakePage(0, 10, 0x05, 160));
    pages.push_back(MakePage(0, 10, 0x02, 30));
    return Kept(pages) ? 0 : 1;
}
