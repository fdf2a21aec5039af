/*
 * Reads the parts of an HTTP answer, builds query strings and renders one member of a JSON error
 * text. The charset chosen from Content-Type decides how text() decodes the body and which way
 * json() takes to the parser. Error texts take their own path: detailTextForm lets Qt check the
 * whole text, then walks it again with a small reader, because QJsonObject would lose the order of
 * the members and the written form of numbers.
 */
#include "services/HttpResponse.h"

#include "models/Errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QUrl>

// Names compare without regard to case and the first match wins. A missing header and one sent
// empty both give an empty array, so callers can't tell them apart.
QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

// Picks the decoder that text() and json() both rely on, so the two agree about the same body.
QStringConverter::Encoding encodingOf(const HttpResponse &response)
{
    const QByteArray contentType = response.header("Content-Type");
    QByteArray mediaType = contentType.split(';').value(0).trimmed().toLower();
    QByteArray charset;
    for (const QByteArray &parameter : contentType.split(';').mid(1)) {
        const QByteArray p = parameter.trimmed();
        // Only the parameter's name is matched in lower case here; the value is cut from p after
        // the 8 characters of "charset=" and loses its quotes, so Charset="UTF-8" gives utf-8.
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "").toLower();
    }
    std::optional<QStringConverter::Encoding> encoding;
    if (!charset.isEmpty())
        encoding = QStringConverter::encodingForName(charset.constData());
    // Reached without a charset or with a name Qt doesn't know. JSON falls back to UTF-8 only when
    // no charset was given: application/json with an unknown charset is read as Latin-1.
    if (!encoding)
        encoding = (mediaType == "application/json" && charset.isEmpty()) ? QStringConverter::Utf8
                                                                          : QStringConverter::Latin1;
    return *encoding;
}

} // namespace

bool HttpResponse::isUtf8() const
{
    return encodingOf(*this) == QStringConverter::Utf8;
}

std::optional<QString> HttpResponse::text() const
{
    // Stateless makes a sequence cut off at the end of the body an error instead of input kept for
    // a next call.
    QStringDecoder decoder(encodingOf(*this), QStringConverter::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, so hasError() means something
    // only after this line.
    const QString decoded = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

QJsonValue HttpResponse::json() const
{
    // UTF-8 (every JSON answer of the server) is parsed as it came: decoding to text
    // and encoding again costs more than the parse of a long list.
    QByteArray utf8;
    if (isUtf8()) {
        // Checked before parsing, so that bad bytes are reported as a decoding failure, as in the
        // other branch, and not as a JSON error.
        if (!QUtf8StringView(body).isValidUtf8())
            throw ShapeError(QStringLiteral("svaret går inte att avkoda som text"));
        utf8 = body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body;
    } else {
        // The parser takes UTF-8 only, so other charsets go through QString and are encoded again.
        const std::optional<QString> decoded = text();
        if (!decoded)
            throw ShapeError(QStringLiteral("svaret går inte att avkoda som text"));
        utf8 = decoded->toUtf8();
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        throw ShapeError(QStringLiteral("svaret är inte JSON (%1)").arg(jsonParseReason(error)));
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

QByteArray encodeQuery(const QueryItems &items)
{
    QByteArray out;
    for (const auto &[name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        // The space is exempted from percent encoding and then turned into "+". A real plus sign
        // has become %2B by then, so the two stay distinct: "a b+c" gives a+b%2Bc.
        out += QUrl::toPercentEncoding(name, " ").replace(' ', '+');
        if (!value.isEmpty())
            out += '=' + QUrl::toPercentEncoding(value, " ").replace(' ', '+');
    }
    return out;
}

namespace {

// A minimal reader that keeps object members in their written order, which
// QJsonObject does not. Only used for the texts of error answers.
class OrderedReader {
public:
    // Keeps a reference, so the text must outlive the reader. The cursor i only moves forward,
    // which makes a reader good for one pass.
    explicit OrderedReader(const QString &text) : s(text) {}

    // Reads every member, not just the wanted one, since the cursor must pass each value to reach
    // the next. With duplicates the last one that isn't null wins: {"a":1,"a":2,"a":null} gives 2.
    bool readDocument(QString &out, const QString &member, bool &found)
    {
        skip();
        if (!peek('{'))
            return readValue(out) && atEnd();
        ++i;
        skip();
        bool first = true;
        // Also entered at the end of the text, where peek() is false; the reads inside then fail,
        // so an unclosed object ends with false and not in an endless loop.
        while (!peek('}')) {
            if (!first && !expect(','))
                return false;
            first = false;
            skip();
            QString key;
            if (!readString(key) || !expect(':'))
                return false;
            QString value;
            bool isNull = false;
            skip();
            // Tested on the raw text before readValue() moves on, because afterwards the literal
            // null and the string "null" look the same.
            isNull = s.mid(i, 4) == QLatin1String("null");
            if (!readValue(value))
                return false;
            if (key == member && !isNull) {
                found = true;
                out = value;
            }
            skip();
        }
        ++i;
        return atEnd();
    }

private:
    bool atEnd()
    {
        skip();
        return i == s.size();
    }
    void skip()
    {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\n' || s[i] == u'\r' || s[i] == u'\t'))
            ++i;
    }
    bool peek(char16_t c) const { return i < s.size() && s[i] == c; }
    bool expect(char16_t c)
    {
        skip();
        if (!peek(c))
            return false;
        ++i;
        return true;
    }

    // Renders the value at the cursor and leaves the cursor just behind it. Lists and objects
    // recurse; QJsonDocument refuses very deep nesting, so running it first bounds the depth here.
    bool readValue(QString &out)
    {
        skip();
        if (i >= s.size())
            return false;
        const QChar c = s[i];
        if (c == u'"')
            return readString(out);
        if (c == u'[') {
            ++i;
            QStringList parts;
            skip();
            while (!peek(']')) {
                if (!parts.isEmpty() && !expect(','))
                    return false;
                QString part;
                if (!readValue(part))
                    return false;
                parts.append(part);
                skip();
            }
            ++i;
            // Nested values are already rendered, so [1,"a",{"k":null}] becomes [1, a, {k: null}].
            // Only a null directly under the wanted member counts as absent.
            out = u'[' + parts.join(QStringLiteral(", ")) + u']';
            return true;
        }
        if (c == u'{') {
            ++i;
            QStringList parts;
            skip();
            while (!peek('}')) {
                if (!parts.isEmpty() && !expect(','))
                    return false;
                skip();
                QString key, value;
                if (!readString(key) || !expect(':') || !readValue(value))
                    return false;
                parts.append(key + QStringLiteral(": ") + value);
                skip();
            }
            ++i;
            out = u'{' + parts.join(QStringLiteral(", ")) + u'}';
            return true;
        }
        for (const char *word : {"true", "false", "null"}) {
            const QLatin1String w(word);
            if (s.mid(i, w.size()) == w) {
                i += w.size();
                out = w;
                return true;
            }
        }
        // The conversion to double is only a check; the output is the written text, so 1.50 stays
        // 1.50.
        const qsizetype start = i;
        while (i < s.size()
               && (s[i].isDigit() || s[i] == u'-' || s[i] == u'+' || s[i] == u'.' || s[i] == u'e' || s[i] == u'E'))
            ++i;
        if (i == start)
            return false;
        bool ok = false;
        s.mid(start, i - start).toDouble(&ok);
        out = s.mid(start, i - start);
        return ok;
    }

    bool readString(QString &out)
    {
        skip();
        if (!peek('"'))
            return false;
        ++i;
        out.clear();
        while (i < s.size() && s[i] != u'"') {
            if (s[i] == u'\\') {
                if (++i >= s.size())
                    return false;
                const QChar e = s[i++];
                switch (e.unicode()) {
                case '"':
                    out += u'"';
                    break;
                case '\\':
                    out += u'\\';
                    break;
                case '/':
                    out += u'/';
                    break;
                case 'b':
                    out += u'\b';
                    break;
                case 'f':
                    out += u'\f';
                    break;
                case 'n':
                    out += u'\n';
                    break;
                case 'r':
                    out += u'\r';
                    break;
                case 't':
                    out += u'\t';
                    break;
                case 'u': {
                    bool ok = false;
                    // mid() returns fewer characters near the end of the text, and a short run
                    // could still parse as hex; the length test rejects it. Each escape adds one
                    // UTF-16 unit, so a surrogate pair written as two escapes joins up by itself.
                    const ushort code = s.mid(i, 4).toUShort(&ok, 16);
                    if (!ok || i + 4 > s.size())
                        return false;
                    out += QChar(code);
                    i += 4;
                    break;
                }
                default:
                    return false;
                }
            } else {
                out += s[i++];
            }
        }
        if (i >= s.size())
            return false;
        ++i;
        return true;
    }

    const QString &s;
    qsizetype i = 0;
};

} // namespace

// Gives no value also when the text is JSON but not an object, or when the member is missing or
// null. For {"x":["b",1.50]} and member "x" the result is [b, 1.50].
std::optional<QString> detailTextForm(const QString &jsonText, const QString &member)
{
    // Validate with Qt first; the ordered reader only renders.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(jsonText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    OrderedReader reader(jsonText);
    QString out;
    bool found = false;
    if (!reader.readDocument(out, member, found) || !found)
        return std::nullopt;
    return out;
}
