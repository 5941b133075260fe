// Options of TKvrFile::WriteAllText and the encodings it writes.
#pragma once

#include <initializer_list>

enum class TOptionsWriteText
{
    CreatePath,
    Overwrite,
    WriteBOM
};

// Bit n stands for the option of ordinal n.
class TSetOptionsWriteText
{
public:
    constexpr TSetOptionsWriteText() = default;
    constexpr TSetOptionsWriteText(std::initializer_list<TOptionsWriteText> options)
    {
        for (const TOptionsWriteText option : options)
            FBits |= Bit(option);
    }
    constexpr bool Contains(TOptionsWriteText option) const { return (FBits & Bit(option)) != 0; }
    constexpr unsigned Bits() const { return FBits; }

private:
    static constexpr unsigned Bit(TOptionsWriteText option)
    {
        return 1u << static_cast<unsigned>(option);
    }
    unsigned FBits = 0;
};

// Ansi is the code page of the family's Windows programs; it has no byte-order mark.
enum class TTextEncoding
{
    Ansi,
    Utf8,
    Utf16LE,
    Utf16BE
};
