/*
 * Loads the settings store into memory, lets callers change it there, and writes only their
 * changes back over whatever the file holds by then. Reading goes from the file's bytes through a
 * quote check, a splitter for logical lines and decoders for keys and values, ending in a sorted
 * map; writing runs the same steps in reverse with matching escapers. Each Preferences object
 * keeps two maps, the current values and those it started from, and the commit finds its changes
 * by comparing them. Nothing reaches the disk before a commit, and text that would not parse back
 * to the same values is refused. Failures to read or save are thrown as StoreError.
 */
#include "platform/Preferences.h"

#include "models/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cctype>

namespace {

// The three helpers here never return, so code after a call to one runs only on success;
// readValues relies on that when it dereferences its optional.
[[noreturn]] void unreadable(const QString &path)
{
    throw StoreError(QStringLiteral("Inställningsfilen %1 går inte att läsa.").arg(path));
}

// Raised at two levels: by readStore for an open quote or an escaped line break, and by readValues
// when parseIni finds a malformed line.
[[noreturn]] void corrupt(const QString &path)
{
    throw StoreError(QStringLiteral("Inställningsfilen %1 är skadad.").arg(path));
}

[[noreturn]] void notSaved(const QString &path)
{
    throw StoreError(QStringLiteral("Kunde inte spara inställningarna i %1.").arg(path));
}

// The preference file's text has the form QSettings gives it (files of earlier versions
// of the app were written by QSettings, and may be edited by hand), so both read the
// same values from it.

#ifdef Q_OS_WIN
constexpr char kEol[] = "\r\n";
#else
// Used for writing only. The reading code takes "\r" and "\n" alike, so a file with the other
// platform's line ends still parses.
constexpr char kEol[] = "\n";
#endif
constexpr char kHexDigits[] = "0123456789ABCDEF";

// QSettings writes every value on one line, with its quotes closed and its line breaks
// escaped. A line whose quote stays open, or that ends in an escape, runs on into the
// lines after it and swallows their keys: such a file does not read back as written.
bool readsBackAsWritten(const QByteArray &ini)
{
    bool inQuotes = false;
    bool atLineStart = true;
    for (qsizetype i = 0; i < ini.size(); ++i) {
        const char c = ini.at(i);
        if (c == '\n' || c == '\r') {
            if (inQuotes)
                return false;
            atLineStart = true;
            continue;
        }
        if (atLineStart && (c == ' ' || c == '\t'))
            continue;
        atLineStart = false;
        if (c == ';' && !inQuotes) { // a comment to the end of the line
            // A quote inside a comment must not toggle inQuotes, or one stray mark there would
            // make a good file count as damaged. The line break is left for the next round of the
            // loop.
            while (i + 1 < ini.size() && ini.at(i + 1) != '\n' && ini.at(i + 1) != '\r')
                ++i;
        } else if (c == '\\') {
            if (i + 1 < ini.size() && (ini.at(i + 1) == '\n' || ini.at(i + 1) == '\r'))
                return false;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
    }
    return !inQuotes;
}

// The store's bytes as they are on disk; no file reads as an empty store.
QByteArray readStore(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is gone looks like a missing file. The
    // isSymLink() test sends it on to the isFile() check, which reports it as unreadable instead
    // of passing it off as an empty store.
    if (!info.exists() && !info.isSymLink())
        return QByteArray();
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        unreadable(path);
    const QByteArray bytes = file.readAll();
    // readAll() gives back what it managed to read and signals a failure only through error().
    // Without this check a cut-off read could pass for the whole store, and the next commit would
    // drop the remaining keys.
    if (file.error() != QFileDevice::NoError)
        unreadable(path);
    if (!readsBackAsWritten(bytes))
        corrupt(path);
    return bytes;
}

// A key of one section: "/" as "\", other than letters, digits, "_", "-" and "."
// as %XX or %UXXXX.
void appendEscapedKey(const QString &key, QByteArray &out)
{
    // Works on UTF-16 units: a blank becomes %20, "å" (U+00E5) becomes %E5 and "€" (U+20AC)
    // becomes %U20AC. A real backslash becomes %5C, which keeps it apart from the one that stands
    // for "/".
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHexDigits[ch / 16];
            out += kHexDigits[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(ch >> shift) & 0xF];
        }
    }
}

// Reverses appendEscapedKey, and is lenient with keys typed by hand: a "%" without valid hex
// digits after it stays a plain "%".
QString unescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    QString result;
    qsizetype i = 0;
    while (i < decoded.size()) {
        const QChar ch = decoded.at(i);
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != u'%' || i == decoded.size() - 1) {
            result += ch;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded.at(first) == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        // The length test comes first because sliced() must not reach past the end. A key cut
        // short, such as "a%U20", gets ok == false and keeps its text unchanged.
        const ushort code
            = first + digits <= decoded.size() ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            // Only the "%" is consumed here; the characters after it go through the loop again as
            // ordinary text.
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

// One value: quoted when it holds ";", "," or "=" or starts or ends with a blank;
// control characters, quotes and backslashes escaped; other characters in UTF-8
// (byte arrays: everything past ASCII as \xHH).
void appendEscapedText(const QString &text, QByteArray &out)
{
    // These prefixes mark text in which each character stands for one byte, so characters from
    // 0x7F up are written as \x escapes and not as UTF-8.
    const bool raw = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("));
    // The buffer already holds the section and key, so the quoting test at the end must look only
    // at what was added from here on.
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint ch = text.at(i).unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // A hex digit right after \x.. or \0 would be read as part of that escape.
        if (escapeNextIfDigit && ch < 0x80 && std::isxdigit(int(ch))) {
            // The flag stays set, because this output is itself a numeric escape. U+0001 followed
            // by "ab" becomes \x1\x61\x62; written as \x1ab it would read back as the single
            // character U+01AB.
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && raw)) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (raw) {
                out += char(ch);
            } else if (QChar::isHighSurrogate(ch) && i + 1 < text.size()) {
                // Both halves of a surrogate pair are converted together, since a lone half has no
                // valid UTF-8 form and would be lost.
                out += QStringView(text).sliced(i, 2).toUtf8();
                ++i;
            } else {
                out += QStringView(text).sliced(i, 1).toUtf8();
            }
        }
    }
    // Unquoted, a comma would split the value into a list, ";" would start a comment, and blanks
    // at the ends would be trimmed by the reader. Tabs need no quotes because they are written as
    // \t. Empty text gets none either.
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// Gives the text form that valueOf turns back. A leading "@" marks a typed form, so ordinary text
// that starts with one gets a second: "@home" is stored as "@@home".
QString textOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // Latin-1 maps each byte to the character with the same number, so binary data survives;
        // toLatin1() in valueOf is the way back. The explicit size keeps NUL bytes inside the
        // array.
        return QLatin1String("@ByteArray(") + QLatin1String(bytes.constData(), bytes.size()) + QLatin1Char(')');
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        // The form QSettings gives a text that holds a NUL.
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + QLatin1Char(')');
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    default: // numbers and truth values
        return value.toString();
    }
}

// Items are escaped one by one, so a comma inside an item is quoted while those between items stay
// bare. A string list with one item has no bare comma and reads back as a plain text, not as a
// list.
void appendValue(const QVariant &value, QByteArray &out)
{
    const bool list = value.typeId() == QMetaType::QStringList
        || (value.typeId() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        appendEscapedText(textOf(value), out);
        return;
    }
    const QVariantList items = value.toList();
    // An empty list would otherwise leave nothing after the "=", which reads as an empty text.
    // This form reads back as an invalid QVariant.
    if (items.isEmpty())
        out += "@Invalid()";
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        appendEscapedText(textOf(items.at(i)), out);
    }
}

QVariant valueOf(const QString &text)
{
    if (text.startsWith(QLatin1Char('@'))) {
        if (text.endsWith(QLatin1Char(')'))) {
            // The slice offsets are the prefix lengths, 11 for "@ByteArray(" and 8 for "@String(",
            // and chopped(1) drops the closing bracket, which the endsWith test has guaranteed.
            if (text.startsWith(QLatin1String("@ByteArray(")))
                return QStringView(text).sliced(11).chopped(1).toLatin1();
            if (text.startsWith(QLatin1String("@String(")))
                return QStringView(text).sliced(8).chopped(1).toString();
            if (text == QLatin1String("@Invalid()"))
                return QVariant();
        }
        // Comes after the typed forms, none of which starts with "@@". The stored text
        // "@@Invalid()" passes them all and loses one "@", giving the literal text "@Invalid()".
        if (text.startsWith(QLatin1String("@@")))
            return text.sliced(1);
    }
    return text; // other "@Type(…)" forms are never written by the app: kept as text
}

// Characters before limit came from an escape or from inside quotes, where blanks are part of the
// value; only those after it are padding.
void chopTrailingBlanks(QString &text, qsizetype limit)
{
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
}

// One value's text: quotes, escapes, and unquoted commas that make it a list.
QVariant unescapedValue(QByteArrayView text)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QString current;
    QStringList list;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && (text.at(i) == ' ' || text.at(i) == '\t'))
            ++i;
    };
    // \x.. and \ooo: as many digits as follow.
    const auto numericEscape = [&](int base) {
        uint code = 0;
        while (i < n) {
            const char c = text.at(i);
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f')             ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')             ? c - 'A' + 10
                                                     : 99;
            if (digit >= base)
                break;
            // The mask keeps the code within one UTF-16 unit however many digits follow, so
            // \x12345 gives U+2345.
            code = (code * uint(base) + uint(digit)) & 0xFFFF;
            ++i;
        }
        current += QChar(char16_t(code));
    };
    skipBlanks();
    qsizetype chopLimit = 0;
    while (i < n) {
        const char c = text.at(i);
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char e = text.at(i++);
            bool known = false;
            for (const auto &escape : escapes) {
                if (e == escape[0]) {
                    current += QLatin1Char(escape[1]);
                    known = true;
                    break;
                }
            }
            if (!known) {
                if (e == 'x' && i < n && std::isxdigit(uchar(text.at(i)))) {
                    numericEscape(16);
                } else if (e >= '0' && e <= '7') {
                    // The digit just consumed is the first of the number, so it is handed back for
                    // numericEscape to read.
                    --i;
                    numericEscape(8);
                } else if ((e == '\n' || e == '\r') && i < n) {
                    const char e2 = text.at(i);
                    if ((e2 == '\n' || e2 == '\r') && e2 != e)
                        ++i;
                } // any other escaped character is dropped
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                // Blanks between a closing quote and the next comma are padding. In "a " , b the
                // first item keeps its inner blank and the outer one is dropped.
                skipBlanks();
                chopLimit = current.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(current, chopLimit);
            isList = true;
            list.append(current);
            current.clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            // Starts one past i because c may itself be a comma inside quotes, which is plain text
            // here. The run is decoded in one piece so that UTF-8 sequences stay whole; the bytes
            // that end it are ASCII and cannot occur within one.
            qsizetype j = i + 1;
            while (j < n && text.at(j) != '\\' && text.at(j) != '"' && text.at(j) != ',')
                ++j;
            current += QString::fromUtf8(text.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopTrailingBlanks(current, chopLimit);
    if (!isList)
        return valueOf(current);
    list.append(current);
    // A list stays texts unless an item is a "@…" form.
    QStringList texts = list;
    for (QString &item : texts) {
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (item.size() < 2 || item.at(1) != QLatin1Char('@')) {
            QVariantList values;
            // Converts from list, not from texts: earlier items in texts may already have lost
            // their extra "@", and valueOf would then take them for typed forms.
            for (const QString &each : list)
                values.append(valueOf(each));
            return values;
        }
        item.remove(0, 1);
    }
    return texts;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next logical line from pos: comments skipped, a quoted or escaped line break
// kept inside. Gives the position of its first unquoted "=", or -1.
bool nextLine(QByteArrayView data, qsizetype &pos, qsizetype &lineStart, qsizetype &lineLength, qsizetype &equals)
{
    const qsizetype n = data.size();
    bool inQuotes = false;
    equals = -1;
    lineStart = pos;
    while (lineStart < n && isBlank(data.at(lineStart)))
        ++lineStart;
    qsizetype i = lineStart;
    while (i < n) {
        const char c = data.at(i++);
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                // The line break stays unread, and the next call skips it with the other leading
                // blanks.
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < n) {
                const char e = data.at(i++);
                if (i < n) {
                    const char e2 = data.at(i);
                    // An escaped "\r\n" or "\n\r" counts as one break; the second half would
                    // otherwise end the line.
                    if ((e == '\n' && e2 == '\r') || (e == '\r' && e2 == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            // A comment at the start moves lineStart past it, and the search goes on. One after
            // content ends the line before the ";", so "a=1 ;note" gives "a=1 " now, and the next
            // call meets the ";" as its first character.
            if (i == lineStart + 1) {
                while (i < n && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < n && isBlank(data.at(i)))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    lineLength = i - lineStart;
    // The length is zero only when nothing but blanks and comments was left, so false means the
    // end of the data.
    return lineLength > 0;
}

// The values as the file gives them back: every value a text (lists as INI writes them).
QMap<QString, QString> textsOf(const QVariantMap &values)
{
    QMap<QString, QString> texts;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        texts.insert(it.key(),
                     it.value().typeId() == QMetaType::QStringList ? it.value().toStringList().join(QLatin1Char(','))
                                                                   : it.value().toString());
    return texts;
}

QVariantMap readValues(const QString &path)
{
    const std::optional<QVariantMap> values = Preferences::parseIni(readStore(path));
    if (!values)
        corrupt(path);
    return *values;
}

} // namespace

// Members are initialised in the order they are declared, so m_values has to be declared before
// m_original: the copy must be taken before the move empties the argument.
Preferences::Preferences(QVariantMap values) : m_values(values), m_original(std::move(values)) {}

QVariant Preferences::value(const QString &key, const QVariant &fallback) const
{
    // The fallback answers only for an absent key. A key stored as "@Invalid()" is present and
    // gives an invalid QVariant.
    return m_values.value(key, fallback);
}

bool Preferences::contains(const QString &key) const
{
    return m_values.contains(key);
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
}

void Preferences::remove(const QString &key)
{
    m_values.remove(key);
    // The slash limits the removal to real children: removing "window" also takes "window/size"
    // but leaves "windowed". Keys with a common prefix lie side by side in the sorted map, so the
    // loop can stop at the first that differs.
    const QString below = key + QLatin1Char('/');
    for (auto it = m_values.lowerBound(below); it != m_values.end() && it.key().startsWith(below);)
        it = m_values.erase(it);
}

QStringList Preferences::allKeys() const
{
    return m_values.keys();
}

// Gives nullopt if a section lacks its "]" or a line has no "=", never a partial map. Empty input
// is valid and gives an empty map. When a key occurs twice, the last one wins.
std::optional<QVariantMap> Preferences::parseIni(const QByteArray &text)
{
    QByteArrayView data(text);
    // Editors may put a UTF-8 byte order mark in front; left in, it would become part of the first
    // section name or key.
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    QVariantMap values;
    QString section;
    bool ok = true;
    qsizetype pos = 0;
    qsizetype lineStart = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
    while (nextLine(data, pos, lineStart, length, equals)) {
        const QByteArrayView line = data.sliced(lineStart, length);
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                ok = false;
            const QByteArray name = line.sliced(1, (close < 0 ? length : close) - 1).toByteArray().trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                section.clear();
            } else {
                // [General] holds the keys without a section, so a section that really has that
                // name is written as [%General]. Dropping the "%" gives keys such as "General/x".
                section = name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.sliced(1))
                                                                             : unescapedKey(name);
                section += QLatin1Char('/');
            }
            continue;
        }
        if (equals < 0) {
            ok = false;
            continue;
        }
        // equals counts from the start of data, while line begins at lineStart, hence the
        // subtraction here and for the value below.
        qsizetype keyEnd = equals - lineStart;
        while (keyEnd > 0 && (line.at(keyEnd - 1) == ' ' || line.at(keyEnd - 1) == '\t'))
            --keyEnd;
        values.insert(section + unescapedKey(line.first(keyEnd)), unescapedValue(line.sliced(equals - lineStart + 1)));
    }
    if (!ok)
        return std::nullopt;
    return values;
}

QByteArray Preferences::iniText(const QVariantMap &values)
{
    // Keys without "/" go under [General], the others under their first part.
    QMap<QString, QVariantMap> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Only the first "/" splits: "ui/window/size" goes under [ui] as window\size, which
        // unescapedKey turns back.
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash <= 0)
            sections[QString()].insert(slash == 0 ? it.key().sliced(1) : it.key(), it.value());
        else
            sections[it.key().first(slash)].insert(it.key().sliced(slash + 1), it.value());
    }
    QByteArray out;
    // The map is sorted and the empty name comes first, so [General] leads and equal values give
    // equal text. {"lang": "sv", "ui/size": 3} becomes [General], lang=sv, an empty line, [ui],
    // size=3.
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!out.isEmpty())
            out += kEol;
        QByteArray name;
        appendEscapedKey(section.key(), name);
        if (section.key().isEmpty())
            name = "General";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            name.prepend('%');
        out += '[' + name + ']' + kEol;
        for (auto it = section->cbegin(); it != section->cend(); ++it) {
            appendEscapedKey(it.key(), out);
            out += '=';
            appendValue(it.value(), out);
            out += kEol;
        }
    }
    return out;
}

// Qt builds this folder from the application's names, so they must be set before the first call;
// otherwise opening and committing could use different files.
QString preferencesFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("preferences.ini"));
}

std::unique_ptr<Preferences> openPreferences()
{
    return std::make_unique<Preferences>(readValues(preferencesFilePath()));
}

void commitPreferences(Preferences &preferences)
{
    const QString path = preferencesFilePath();
    // Only this reader's changes go in; everything else is what the store holds now.
    QVariantMap merged = readValues(path);
    const QVariantMap &original = preferences.m_original;
    const QVariantMap &changed = preferences.m_values;
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        // Only keys this object once had can be removed. One that another writer has added since
        // is absent from both maps and stays in the file.
        if (!changed.contains(it.key()))
            merged.remove(it.key());
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        // Example: opened with a=1 and b=2, a set to 5 here, b set to 3 by another writer; the
        // result is a=5, b=3. If both changed the same key, this object's value wins. The contains
        // test is needed because value() gives an invalid QVariant for a missing key, which would
        // hide a new key with an invalid value.
        if (!original.contains(it.key()) || original.value(it.key()) != it.value())
            merged.insert(it.key(), it.value());
    }
    const QByteArray bytes = Preferences::iniText(merged);
    // Only text that reads back as the values goes to the store.
    const std::optional<QVariantMap> back = Preferences::parseIni(bytes);
    if (!readsBackAsWritten(bytes) || !back || textsOf(*back) != textsOf(merged))
        notSaved(path);

    // QSaveFile does not create folders, so a first save needs this. If it fails, open() below
    // fails too and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written beside the file and renamed over it once flushed: a reader, or a crash
    // in the middle, sees the old file or the new one.
    QSaveFile out(path);
    // flush() first: commit() misses a write that fails while the buffer is flushed
    // (a file size limit) and would put the cut-off file in place.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        out.cancelWriting();
        notSaved(path);
    }
    if (!out.commit())
        notSaved(path);
    // Reached only after a successful commit, so after a failure the same changes are still
    // pending for another try. It takes changed and not merged: values from other writers are not
    // in this object, and counting them as its starting point would make the next commit remove or
    // overwrite them.
    preferences.m_original = changed;
}
