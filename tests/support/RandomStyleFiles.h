#pragma once
// Style files of random bytes, the same in every run: a style file that is
// no style sheet, of contents no one chose.

#include <QByteArray>

#include <random>

namespace hkt::testfixtures {

// Among them seeds 27 and 28, whose bytes (the first a control character)
// Qt takes for a sheet of no rules, saying nothing; the others it refuses.
inline constexpr unsigned kRandomStyleSeeds[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

inline QByteArray RandomStyleFile(unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(600, '\0');
    for (char &b : bytes)
        b = char(random() & 0xFF);
    return bytes;
}

} // namespace hkt::testfixtures
