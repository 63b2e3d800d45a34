/*
 * Turns OBJ text and the MTL libraries it names into plain records, then makes those records in a
 * character's model and default mesh. Bytes pass through decoding and a line splitter that joins
 * continued lines, and a stateful reader handles one line at a time. Triangles refer to materials,
 * groups and smoothing numbers by position in the record's lists, so the building step must make
 * its id tables in the same order as those lists. Reading comes first and needs no character;
 * building takes the records as already checked and uses their indices without testing them
 * against the lists again.
 */
#include "ObjFormats.h"
#include "com/BestEffort.h"
#include "FileStream.h"
#include "FormatHandlers.h"
#include "FormatImport.h"
#include "FormatReading.h"
#include "OleValues.h"
#include "TextConversion.h"
#include "TextScanner.h"
#include "com/ComPtr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

namespace kinovane::obj {

namespace {

// Blanks inside a line: space, tab and the zero byte.
int IsBlank(int character) noexcept
{
    // The cast maps a negative plain char to 128 to 255, so bytes of accented letters count as
    // part of a word.
    const unsigned char c = static_cast<unsigned char>(character);
    return c == 0 || c == 9 || c == 32;
}

int IsNotBlank(int character) noexcept
{
    return !IsBlank(character);
}

// The next blank-delimited word of the line, of any length; empty at its end.
std::string_view NextWord(CTextScanner& line)
{
    line.SkipWhile(IsBlank);
    // The start is taken before the scanner moves, and the count SkipWhile returns becomes the
    // length. The view points into the scanner's text and lives only as long as that text does.
    const char* start = line.Text() + line.Tell();
    return {start, line.SkipWhile(IsNotBlank)};
}

// The rest of the line without the blanks around it: a name that may hold blanks.
std::string_view RestOfLine(CTextScanner& line)
{
    line.SkipWhile(IsBlank);
    std::string_view rest(line.Text() + line.Tell(), line.Remaining());
    while (!rest.empty() && IsBlank(rest.back()))
        rest.remove_suffix(1);
    // Uses up the line, trailing blanks included, although the returned view leaves those out.
    line.Skip(line.Remaining());
    return rest;
}

// Folds only the ASCII letters, so the result does not depend on the locale. The sizes are
// compared first because std::equal is given no end for `b` and would read past a shorter one.
bool SameWord(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The number at the start of the word in the C form whatever the locale
// ("+2." is 2, "3.1+e2" is 3.1); 0 when the word starts with none. False for
// a number beyond the float range or not finite.
bool NumberPrefix(std::string_view word, float& value)
{
    value = 0.0f;
    // std::from_chars takes a leading minus but not a plus, so the plus is removed by hand.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (error == std::errc::invalid_argument)
        return true;
    // Parsing as double lets a value such as 1e39 be seen and refused before it is narrowed to
    // float. The finite test is needed because from_chars also accepts "inf" and "nan".
    if (error != std::errc() || !std::isfinite(parsed) || std::fabs(parsed) > 3.402823466e38)
        return false;
    value = float(parsed);
    return true;
}

// Up to `count` numbers of the line; missing ones stay 0.
bool ReadNumbers(CTextScanner& line, float* values, int count)
{
    // The caller must zero `values` first, since a short line leaves the remaining ones untouched.
    // Words after the first `count` are not looked at, so a fourth number on a "v" line has no
    // effect.
    for (int i = 0; i < count; ++i) {
        const std::string_view word = NextWord(line);
        if (word.empty())
            break;
        if (!NumberPrefix(word, values[i]))
            return false;
    }
    return true;
}

// One field of a corner reference: 0 when empty, false when not a whole number.
bool CornerField(std::string_view field, long& value)
{
    value = 0;
    if (field.empty())
        return true;
    if (field.front() == '+')
        field.remove_prefix(1);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Unlike NumberPrefix, the whole field must be used up: "3x" fails here, where a coordinate
    // would read as 3. A lone "+" and a number too large for long fail too.
    return error == std::errc() && end == field.data() + field.size();
}

// A reference of the file into a list of `size` entries: 1-based, or
// negative from the end of the list as it stood. -1 for an absent one (0
// written as empty), false for 0 written out or an entry beyond the list.
bool Resolve(long reference, bool written, std::size_t size, int& index)
{
    index = -1;
    if (!written)
        return true;
    // With 8 entries, 1 gives 0, 8 gives 7 and -1 gives 8 - 1 = 7, while 9 gives 8 and -9 gives
    // -1, both refused. A written 0 is mapped to -1 so that the same range test refuses it.
    const long long at = reference > 0 ? reference - 1LL : reference < 0 ? (long long)size + reference : -1;
    if (at < 0 || at >= (long long)size)
        return false;
    index = int(at);
    return true;
}

// Reads one file: Line for each line in file order, then Finish once all were accepted. The
// current material, group, smoothing number and free-form depth carry over from line to line, so a
// reader must not be used for a second file. What was read before a refusal stays in the caller's
// ObjFile.
class ObjReader {
public:
    ObjReader(ObjFile& file, kit::FormatError& error) : file_(file), error_(error) {}

    // False comes only by way of Refuse, which has then filled the error. A keyword not listed
    // here is passed over and counts as success.
    bool Line(CTextScanner& line, int number)
    {
        number_ = number;
        line.SkipWhile(IsBlank);
        const std::string_view keyword = NextWord(line);
        if (keyword.empty() || keyword.front() == '#')
            return true;
        // Free-form curves and surfaces are skipped to their "end".
        if (SameWord(keyword, "cstype")) {
            ++freeForm_;
            return true;
        }
        if (SameWord(keyword, "end")) {
            // The floor at 0 matters for a stray "end": at -1, the next "cstype" would only bring
            // the depth back to 0 and its body would be read as ordinary statements.
            freeForm_ = std::max(0, freeForm_ - 1);
            return true;
        }
        if (freeForm_ > 0)
            return true;
        if (SameWord(keyword, "v")) {
            float p[3] = {};
            if (!ReadNumbers(line, p, 3))
                return Refuse("a vertex number beyond the float range");
            // Tested before the vertex is added, so the highest index is 65535 and fits the 16-bit
            // corner indices that Face writes.
            if (file_.positions.size() >= kMaxObjVertices)
                return Refuse("more than 65,536 vertices", ReadFault::LimitExceeded);
            file_.positions.push_back({p[0], p[1], p[2]});
        } else if (SameWord(keyword, "vt")) {
            float t[2] = {};
            if (!ReadNumbers(line, t, 2))
                return Refuse("a texture coordinate beyond the float range");
            file_.uvs.push_back({t[0], -t[1]});
        } else if (SameWord(keyword, "vn")) {
            float n[3] = {};
            if (!ReadNumbers(line, n, 3))
                return Refuse("a normal beyond the float range");
            // Summed in double because the square of a large float, 1e30 for example, would
            // overflow a float. A zero normal is left as it is, avoiding a division by zero, and
            // is still stored so that later normals keep their index numbers.
            const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            if (length > 0.0)
                for (float& c : n)
                    c = float(c / length);
            file_.normals.push_back({n[0], n[1], n[2]});
        } else if (SameWord(keyword, "f") || SameWord(keyword, "fo")) {
            return Face(line);
        } else if (SameWord(keyword, "usemtl")) {
            // Applies to the faces that follow, until the next "usemtl". The name is the whole
            // rest of the line and is matched with its case, so "Wood" and "wood" are two entries.
            material_ = Index(file_.materials, std::string(RestOfLine(line)));
        } else if (SameWord(keyword, "g")) {
            std::string_view name = NextWord(line);
            // Only the first word counts, so "g arm left" selects the group "arm". A bare "g"
            // selects "default".
            group_ = Index(file_.groups, std::string(name.empty() ? "default" : name));
        } else if (SameWord(keyword, "s")) {
            Smoothing(NextWord(line));
        } else if (SameWord(keyword, "mtllib")) {
            const std::string name(RestOfLine(line));
            // A library named twice is listed once; otherwise its materials would be read and made
            // twice.
            if (!name.empty() &&
                std::find(file_.libraries.begin(), file_.libraries.end(), name) == file_.libraries.end())
                file_.libraries.push_back(name);
        }
        return true;
    }

    bool Finish()
    {
        // Line number 0 stands for an error that belongs to no line. A file of vertices without
        // faces passes.
        number_ = 0;
        if (file_.positions.empty() && file_.triangles.empty())
            return Refuse("no vertices and no faces");
        return true;
    }

private:
    // Always returns false, so a caller can report and leave in one statement. The line number is
    // the one Line stored last.
    bool Refuse(const char* what, ReadFault fault = ReadFault::Corrupt)
    {
        error_ = kit::FormatError::OnLine(fault, what, number_);
        return false;
    }

    // The position of `value` in the list, added at the end when it is new. Entries are never
    // moved or removed, so positions already stored in triangles stay good.
    template <class T>
    static int Index(std::vector<T>& list, const T& value)
    {
        const auto found = std::find(list.begin(), list.end(), value);
        if (found != list.end())
            return int(found - list.begin());
        list.push_back(value);
        return int(list.size() - 1);
    }

    void Smoothing(std::string_view word)
    {
        if (word.empty() || word == "0" || SameWord(word, "off")) {
            smoothing_ = -1;
            return;
        }
        long number = 0;
        if (!word.empty() && word.front() == '+')
            word.remove_prefix(1);
        // On a word that is no number, from_chars leaves `number` at 0, and the word is then
        // listed as smoothing number 0. Only an empty word, "0" and "off" mean no smoothing.
        std::from_chars(word.data(), word.data() + word.size(), number);
        smoothing_ = Index(file_.smoothing, number);
    }

    struct Corner {
        int vertex = 0, uv = -1, normal = -1;
    };

    // Accepts "7", "7/2", "7//3" and "7/2/3". For "7//3" the passes see "7", an empty field and
    // "3": the empty one stays unwritten, so the texture index becomes -1 while the normal index
    // resolves to 2. A slash after the third field is refused even with nothing behind it.
    bool ReadCorner(std::string_view word, Corner& corner)
    {
        long fields[3] = {};
        bool written[3] = {};
        for (int i = 0; i < 3; ++i) {
            const std::size_t slash = word.find('/');
            const std::string_view field = word.substr(0, slash);
            if (!CornerField(field, fields[i]))
                return Refuse("a face corner that is not a number");
            written[i] = !field.empty();
            if (slash == std::string_view::npos)
                break;
            word.remove_prefix(slash + 1);
            if (i == 2)
                return Refuse("a face corner of more than three numbers");
        }
        if (!written[0])
            return Refuse("a face corner without a vertex");
        // Each list is measured as it stands at this line, so a negative reference counts back
        // from the latest entry, and an entry defined further down cannot be used.
        if (!Resolve(fields[0], true, file_.positions.size(), corner.vertex))
            return Refuse("a vertex index of 0 or beyond the vertices");
        if (!Resolve(fields[1], written[1], file_.uvs.size(), corner.uv))
            return Refuse("a texture-coordinate index of 0 or beyond the list");
        if (!Resolve(fields[2], written[2], file_.normals.size(), corner.normal))
            return Refuse("a normal index of 0 or beyond the list");
        return true;
    }

    // A polygon c0 .. cm-1 as the triangles (c0, ck, ck-1): the file's
    // winding reversed, as the editor's faces turn.
    bool Face(CTextScanner& line)
    {
        // A member rather than a local, so its memory is used again for the next face. All corners
        // are read before a triangle is added, so a refused face adds none. A word that starts
        // with "#" ends the corner list.
        corners_.clear();
        for (std::string_view word = NextWord(line); !word.empty() && word.front() != '#'; word = NextWord(line)) {
            Corner corner;
            if (!ReadCorner(word, corner))
                return false;
            corners_.push_back(corner);
        }
        if (corners_.size() < 3)
            return Refuse("a face of fewer than three corners");
        // A face of m corners gives m - 2 triangles, all sharing c0. For c0 c1 c2 c3, k = 2 gives
        // (c0, c2, c1) and k = 3 gives (c0, c3, c2).
        for (std::size_t k = 2; k < corners_.size(); ++k) {
            ObjTriangle& t = file_.triangles.emplace_back();
            const Corner* slots[3] = {&corners_[0], &corners_[k], &corners_[k - 1]};
            for (int c = 0; c < 3; ++c) {
                // Loses nothing in the cast, since ReadCorner has checked the index against a list
                // of at most 65536 vertices.
                t.vertex[c] = std::uint16_t(slots[c]->vertex);
                t.uv[c] = slots[c]->uv;
                t.normal[c] = slots[c]->normal;
            }
            t.material = material_;
            t.group = group_;
            t.smoothing = smoothing_;
        }
        return true;
    }

    ObjFile& file_;
    kit::FormatError& error_;
    // The line being read, kept for Refuse; for a continued line it is the first of the joined
    // lines.
    int number_ = 0;
    std::vector<Corner> corners_;
    // How many "cstype" statements still wait for their "end"; above 0, other statements are
    // skipped.
    int freeForm_ = 0;
    // Positions in the file's lists that each new triangle copies; -1 until a statement sets one.
    int material_ = -1, group_ = -1, smoothing_ = -1;
};

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Calls `line` with a scanner over each line of the text and the number of
// the line it starts on (from 1); a line whose last character before its
// end is a backslash goes on on the next line.
template <class Line>
bool EachLine(std::string_view text, Line&& line)
{
    CTextScanner scanner;
    scanner.AttachText(text.data(), text.size());
    int next = 1;
    // Returns the text up to the next line end, then skips the whole run of line ends behind it.
    // Empty lines in that run are counted but not handed over: "\r\n\r\n" adds 2 to the line
    // number, because a "\r" directly before "\n" is not counted.
    auto nextLine = [&] {
        const char* start = scanner.Text() + scanner.Tell();
        const std::string_view read(start, scanner.SkipWhile(IsNotLineEnd));
        const std::string_view ends(start + read.size(), scanner.SkipWhile(IsLineEnd));
        // "\r\n", "\n" and a lone "\r" each end one line.
        for (std::size_t i = 0; i < ends.size(); ++i)
            next += ends[i] == '\n' || i + 1 == ends.size() || ends[i + 1] != '\n';
        return read;
    };
    // Blanks behind the backslash are ignored, so "f 1 2 \" with trailing spaces still continues.
    auto continues = [](std::string_view text) {
        text = TrimEnd(text);
        return !text.empty() && text.back() == '\\';
    };
    std::string joined;
    while (scanner.Remaining() > 0) {
        const int number = next;
        std::string_view current = nextLine();
        if (continues(current)) {
            joined.clear();
            do {
                // The test above found a backslash at the end of the trimmed text, so there is
                // always one character to cut off. The blank put in its place keeps words apart:
                // "f 1 2\" followed by "3" becomes "f 1 2 3", not "f 1 23".
                const std::string_view part = TrimEnd(current);
                joined.append(part.substr(0, part.size() - 1));
                joined += ' ';
                current = nextLine();
            } while (continues(current));
            joined.append(current);
            // The view now points into `joined`, which the next continued line overwrites, so the
            // callback must copy whatever it keeps.
            current = joined;
        }
        CTextScanner lineScanner;
        lineScanner.AttachText(current.data(), current.size());
        // A false from the callback ends the reading and becomes the result.
        if (!line(lineScanner, number))
            return false;
    }
    return true;
}

// The fraction is cut off, not rounded: 0.5 gives 127.
std::uint32_t ColourByte(float value)
{
    // Components beyond 0 to 1 would spill into their neighbours' bytes.
    return std::uint32_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// Reads one to three components; a single one is grey, so "Kd 0.5" gives 0xFF7F7F7F. Red sits in
// the lowest byte: "1 0 0" gives 0xFF0000FF. The result is always true, which lets the caller set
// its "has" flag in the same statement.
bool ReadColour(CTextScanner& line, std::uint32_t& colour)
{
    float c[3] = {};
    int count = 0;
    for (; count < 3; ++count) {
        const std::string_view word = NextWord(line);
        if (word.empty())
            break;
        // A number out of range becomes 0 here instead of refusing the file, as it would in OBJ
        // text.
        if (!NumberPrefix(word, c[count]))
            c[count] = 0.0f;
    }
    if (count == 1)
        c[1] = c[2] = c[0];
    else if (count == 2)
        c[2] = c[1];
    colour = 0xFF000000u | ColourByte(c[2]) << 16 | ColourByte(c[1]) << 8 | ColourByte(c[0]);
    return true;
}

float ReadFloat(CTextScanner& line)
{
    float value = 0.0f;
    if (!NumberPrefix(NextWord(line), value))
        value = 0.0f;
    return value;
}

// Skips the options of a map statement; the file name that follows, which
// may hold blanks.
std::string_view MapFileName(CTextScanner& line)
{
    // The number of words that follow each option and must be skipped with it.
    static const struct {
        const char* option;
        int words;
    } options[] = {{"-blendu", 1}, {"-blendv", 1}, {"-cc", 1}, {"-clamp", 1}, {"-mm", 2},
                   {"-o", 3},      {"-s", 3},      {"-t", 3},  {"-texres", 1}};
    // Each turn takes one option with its words, until the next word does not start with "-". For
    // "-s 1 1 1 wood grain.png" the first turn skips four words and the second returns "wood
    // grain.png".
    for (;;) {
        line.SkipWhile(IsBlank);
        if (line.PeekChar([](int c) { return int(c == '-'); }) == 0)
            return RestOfLine(line);
        const std::string_view word = NextWord(line);
        for (const auto& option : options)
            if (SameWord(word, option.option))
                for (int i = 0; i < option.words; ++i)
                    NextWord(line);
    }
}

} // namespace

bool DecodeText(std::span<const std::uint8_t> bytes, std::string& text)
{
    // The size is tested first, so memcmp does not read past the end of a short file.
    auto starts = [&](const char* mark, std::size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), mark, n) == 0;
    };
    const bool bigEndian = starts("\xFE\xFF", 2), littleEndian = starts("\xFF\xFE", 2);
    if (bigEndian || littleEndian) {
        if (bytes.size() % 2 != 0)
            return false;
        std::wstring wide;
        wide.reserve(bytes.size() / 2);
        // Starts behind the two-byte mark and takes one 16-bit unit per step. The bytes 41 00
        // after a little-endian mark give 0x0041.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            wide.push_back(wchar_t(bigEndian ? (a << 8 | b) : (b << 8 | a)));
        }
        text = WideToAnsi(std::wstring_view(wide));
        return true;
    }
    // If left in, the mark would stick to the first word and that keyword would not be recognised.
    // Text without a UTF-16 mark is otherwise taken byte for byte.
    const std::size_t skip = starts("\xEF\xBB\xBF", 3) ? 3 : 0;
    text.assign(bytes.begin() + std::ptrdiff_t(skip), bytes.end());
    return true;
}

bool ReadObjText(std::string_view text, ObjFile& file, kit::FormatError& error)
{
    ObjReader reader(file, error);
    // Finish runs only when every line was accepted, so it cannot replace the error of a refused
    // line.
    return EachLine(text, [&](CTextScanner& line, int number) { return reader.Line(line, number); }) && reader.Finish();
}

// The callback returns true for every line, so nothing in an MTL file stops the reading.
// Statements before the first "newmtl" are dropped. A repeated value overwrites the earlier one,
// while repeated maps add up.
std::vector<MtlMaterial> ReadMtlText(std::string_view text)
{
    std::vector<MtlMaterial> materials;
    EachLine(text, [&](CTextScanner& line, int) {
        line.SkipWhile(IsBlank);
        const std::string_view keyword = NextWord(line);
        if (SameWord(keyword, "newmtl")) {
            materials.emplace_back().name = RestOfLine(line);
            return true;
        }
        if (materials.empty() || keyword.empty())
            return true;
        // Fetched again for each line because adding a material may move the whole vector.
        MtlMaterial& m = materials.back();
        if (SameWord(keyword, "ka"))
            m.values.hasAmbient = ReadColour(line, m.values.ambient);
        else if (SameWord(keyword, "kd"))
            m.values.hasDiffuse = ReadColour(line, m.values.diffuse);
        else if (SameWord(keyword, "ks"))
            m.values.hasSpecular = ReadColour(line, m.values.specular);
        else if (SameWord(keyword, "ke") || SameWord(keyword, "tf"))
            m.values.hasEmissive = ReadColour(line, m.values.emissive);
        else if (SameWord(keyword, "d")) {
            m.values.hasTransparency = true;
            // "d" gives opacity: "d 0.75" becomes a transparency of 0.25.
            m.values.transparency = 1.0f - ReadFloat(line);
        } else if (SameWord(keyword, "ns")) {
            m.values.hasShininess = true;
            m.values.shininess = ReadFloat(line);
        } else {
            static const struct {
                const char* keyword;
                int type;
            } maps[] = {{"map_kd", 0}, {"map_ks", 1}, {"map_ka", 2}, {"map_bump", 3}};
            for (const auto& map : maps)
                if (SameWord(keyword, map.keyword)) {
                    const std::string_view name = MapFileName(line);
                    if (!name.empty())
                        m.maps.emplace_back(map.type, std::string(name));
                }
        }
        return true;
    });
    return materials;
}

namespace {

// The model's texture whose path is `path`, compared without regard to case.
ComPtr<ITexture> FindTextureByPath(IModel* model, const std::wstring& path)
{
    ComPtr<IUserObject> folder;
    ComPtr<ITexture> found;
    // A failure here looks the same to the caller as a texture that was not found, and it then
    // tries to create one.
    if (FAILED(model->GetTextures(folder.put())) || !folder)
        return found;
    kit::EachChild<ITexture>(folder.Get(), [&](ITexture* texture) {
        BSTR held = nullptr;
        // The callback has no way to end the walk, so once a texture is found the remaining ones
        // are passed over and the first match is kept.
        if (found || FAILED(texture->get_path(&held)))
            return;
        // Takes over the string that get_path handed out, so that it is freed on each way out of
        // the callback.
        const CBstr owned(held);
        const std::wstring_view text = TextOf(owned.Get());
        if (CompareStringOrdinal(text.data(), int(text.size()), path.c_str(), int(path.size()), TRUE) == CSTR_EQUAL)
            found = ComPtr<ITexture>(texture);
    });
    return found;
}

// Makes what it can and reports nothing: a material that cannot be created is left out, and a map
// whose texture cannot be made is skipped while the others go on.
void MakeMaterial(IModel* model, const MtlMaterial& record)
{
    const CBstr name = kit::AnsiBstr(record.name);
    ComPtr<IMaterial> material;
    if (FAILED(model->CreateMaterial(name.Get(), material.put())) || !material)
        return;
    kit::ApplyMaterialValues(material.Get(), record.values);
    for (const auto& [type, file] : record.maps) {
        // Looking up the path first lets materials that name the same image file share one
        // texture.
        ComPtr<ITexture> texture = FindTextureByPath(model, AnsiToWide(file));
        if (!texture) {
            const CBstr path = kit::AnsiBstr(file);
            if (FAILED(model->CreateTexture(nullptr, path.Get(), 0, texture.put())) || !texture)
                continue;
        }
        ComPtr<ITextureLayer> layer;
        material->CreateTextureLayer(type, texture.Get(), layer.put());
    }
}

} // namespace

int BuildObj(const ObjFile& file, const std::vector<MtlMaterial>& materials, ICharacter* target)
{
    ComPtr<IModel> model;
    ComPtr<IMesh> mesh;
    if (!target || FAILED(target->GetModel(model.put())) || !model || FAILED(target->GetDefaultMesh(mesh.put())) ||
        !mesh)
        return 1;
    LONG existing = 0;
    // Both counts share the 16-bit index range: with 60,000 vertices already in the mesh, a file
    // of up to 5,536 still fits.
    if (FAILED(mesh->GetVertexCount(&existing)) || file.positions.size() > kMaxObjVertices - std::size_t(existing))
        return 1;
    try {
        // Every record is made before the character changes.
        std::vector<tagVornVertex> vertices(file.positions.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            vertices[i] = {};
            vertices[i].x = file.positions[i][0];
            vertices[i].y = file.positions[i][1];
            vertices[i].z = file.positions[i][2];
        }
        std::vector<tagVornTriangle> faces(file.triangles.size());
        // Set by any "vn" line in the file, whether or not a face uses it. It decides between
        // normals taken from the file and normals calculated at the end.
        const bool withNormals = !file.normals.empty();
        for (std::size_t f = 0; f < faces.size(); ++f) {
            const ObjTriangle& t = file.triangles[f];
            tagVornTriangle& face = faces[f];
            face = {};
            for (int c = 0; c < 3; ++c) {
                face.index[c] = t.vertex[c];
                face.uv[c] = t.uv[c] >= 0
                                 ? tagVertex2d{file.uvs[std::size_t(t.uv[c])][0], file.uvs[std::size_t(t.uv[c])][1]}
                                 : tagVertex2d{0.0f, 0.0f};
                // A corner without a normal gets (0, 0, 1). The reference binds to a temporary
                // copy, which lives until the end of this pass.
                const auto& n =
                    t.normal[c] >= 0 ? file.normals[std::size_t(t.normal[c])] : std::array<float, 3>{0.0f, 0.0f, 1.0f};
                face.normals[c] = {n[0], n[1], n[2]};
            }
            if (withNormals) {
                const auto& a = file.positions[t.vertex[0]];
                const auto& b = file.positions[t.vertex[1]];
                const auto& c = file.positions[t.vertex[2]];
                // The cross product (c - a) x (b - a) undoes the reversed corner order, so the
                // normal follows the file's winding. A file triangle (0,0,0), (1,0,0), (0,1,0) is
                // stored as a, then b = (0,1,0) and c = (1,0,0), which gives e1 = (1,0,0), e2 =
                // (0,1,0) and the normal (0,0,1).
                const double e1[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
                const double e2[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
                const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // A triangle without area has length 0 and gets a fixed direction instead of a
                // division by zero.
                face.faceNormal = length > 0.0
                                      ? tagVertex3d{float(n[0] / length), float(n[1] / length), float(n[2] / length)}
                                      : tagVertex3d{0.0f, 0.0f, 1.0f};
            }
        }
        // The new geometry is put together in a mesh of its own and joins the default mesh only
        // once its faces carry their ids.
        ComPtr<IMesh> part;
        if (FAILED(mesh->CreateMesh(part.put())) || !part)
            return 3;
        if (FAILED(part->SetData(vertices.data(), LONG(vertices.size()), faces.data(), LONG(faces.size()), 0)))
            return 3;

        // Must come before the lookup by name below, so that "usemtl" names can find the materials
        // of the libraries.
        for (const MtlMaterial& material : materials)
            MakeMaterial(model.Get(), material);
        std::vector<ULONG> materialIds, groupIds, smoothingIds;
        for (const std::string& name : file.materials) {
            const CBstr text = kit::AnsiBstr(name);
            ComPtr<IMaterial> material;
            // One id is pushed for each name even when the lookup fails, because triangles use
            // their material number as an index into this table.
            materialIds.push_back(SUCCEEDED(model->GetMaterialByName(text.Get(), material.put()))
                                      ? kit::IdOf(material.Get())
                                      : ULONG(-1));
        }
        for (const std::string& name : file.groups) {
            const CBstr text = kit::AnsiBstr(name);
            ComPtr<IGroup> group;
            // A group of that name already in the model is used again, so the new faces join it.
            if (FAILED(model->GetGroupByName(text.Get(), group.put())) || !group)
                model->CreateGroup(text.Get(), group.put());
            groupIds.push_back(kit::IdOf(group.Get()));
        }
        for (std::size_t i = 0; i < file.smoothing.size(); ++i) {
            ComPtr<ISmoothingGroup> group;
            // Each smoothing number of the file gets a new group. The number itself is not passed
            // on; only its position in the list links it to the faces.
            model->CreateSmoothingGroup(nullptr, 180.0f, group.put());
            smoothingIds.push_back(kit::IdOf(group.Get()));
        }
        {
            tagVornVertex* lockedVertices = nullptr;
            tagVornTriangle* lockedFaces = nullptr;
            LONG vertexCount = 0, faceCount = 0;
            if (SUCCEEDED(part->LockMesh(&lockedVertices, &vertexCount, &lockedFaces, &faceCount))) {
                // Relies on the faces of `part` having the order of file.triangles, as they were
                // passed to SetData.
                for (LONG f = 0; f < faceCount && lockedFaces; ++f) {
                    const ObjTriangle& t = file.triangles[std::size_t(f)];
                    lockedFaces[f].matID = t.material >= 0 ? materialIds[std::size_t(t.material)] : ULONG(-1);
                    lockedFaces[f].groupID = t.group >= 0 ? groupIds[std::size_t(t.group)] : ULONG(-1);
                    lockedFaces[f].smoothID = t.smoothing >= 0 ? smoothingIds[std::size_t(t.smoothing)] : ULONG(-1);
                }
                // Reached only after a successful lock, so each lock has its one unlock.
                part->UnlockMesh();
            }
        }
        if (FAILED(mesh->AppendMesh(part.Get(), 0)))
            return 3;
        if (!withNormals) {
            LONG smoothingGroups = 0;
            kinovane::BestEffort(model->get_SmoothingGroupCount(&smoothingGroups));
            // The count includes the groups made above, so this applies only when neither the file
            // nor the model brought any. One new group then takes in the default mesh.
            if (smoothingGroups == 0) {
                ComPtr<ISmoothingGroup> all;
                if (SUCCEEDED(model->CreateSmoothingGroup(nullptr, 180.0f, all.put())) && all)
                    mesh->AssignToSmoothingGroup(all.Get(), 1);
            }
            // Called on the default mesh and not on `part`, so it must follow AppendMesh for the
            // new vertices to be there.
            mesh->CreateVertexNormals(model.Get());
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

namespace {

// The whole file as text; 2 when it cannot be opened, 1 when it is not
// text this reader knows.
int ReadTextFile(const std::string& path, std::string& text)
{
    std::vector<std::uint8_t> bytes;
    if (kit::ReadWholeFile(path.c_str(), bytes) != 0)
        return 2;
    return DecodeText(bytes, text) ? 0 : 1;
}

} // namespace

bool ReadObjFile(std::span<const std::uint8_t> bytes, const std::string& folder, ObjRecords& records,
                 kit::FormatError& error)
{
    std::string text;
    if (!DecodeText(bytes, text)) {
        error = kit::FormatError::OnLine(ReadFault::Corrupt, "UTF-16 text of an odd length", 0);
        return false;
    }
    if (!ReadObjText(text, records.file, error))
        return false;
    for (const std::string& library : records.file.libraries) {
        std::string mtl;
        // The two names are simply joined, which is why `folder` must end in a separator. A
        // library that cannot be opened or decoded is passed over, and the faces keep their
        // material names.
        if (ReadTextFile(folder + library, mtl) != 0)
            continue;
        // The temporary vector lives until the loop ends, so its materials can be moved out. Those
        // of all libraries end up in one list, in the order the file names them.
        for (MtlMaterial& material : ReadMtlText(mtl))
            records.materials.push_back(std::move(material));
    }
    return true;
}

int CObjImport::Import(const char* path, ICharacter* target, ICharacter*, HWND)
{
    // The libraries are looked for beside the OBJ file, so its folder is worked out here and
    // captured by the reading step. The first callback only fills the records; the second is the
    // one that touches the target.
    const std::string folder = kit::FolderOf(path ? path : "");
    return kit::ImportFile<ObjRecords>(
        path,
        [&](std::span<const std::uint8_t> bytes, ObjRecords& records, kit::FormatError& error) {
            return ReadObjFile(bytes, folder, records, error);
        },
        [&](const ObjRecords& records) { return BuildObj(records.file, records.materials, target); });
}

} // namespace kinovane::obj
