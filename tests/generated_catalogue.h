#pragma once
// Catalogues of random skills, one record a line, for the rules that must hold of any
// catalogue: which encodings it is refused in. The draws come from the caller, so a
// test can use a seeded generator and a fuzz target its input. Shared by the tests
// and the fuzz targets.

#include "catalogue/skill_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// What the texts are written in.
enum class Script {
    Japanese, // hiragana, katakana, common kanji and full-width forms
    Ascii,
    // Half-width kana only, in pairs whose Shift_JIS bytes are a valid two-byte UTF-8
    // character each (ﾃｽ is C3 BD), so that the whole file is valid UTF-8.
    HalfWidthKanaAsUtf8,
};

// Returns a number from 0 to n - 1.
using Draw = std::function<int(int n)>;

inline QString GeneratedText(const Draw &draw, Script script, int longest)
{
    // Every one of these has a Shift_JIS form whose first byte is 0x81 to 0x9F.
    static const QString japanese = QStringLiteral(
        "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをんがぎぐげご"
        "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴ"
        "火水木金土日月山川海空風雷光闇剣盾弾壁炎氷石鉄銀花草森雨雪星神魔力技術気功念動自然信仰守備攻撃消去状態特殊環境"
        "０１２３４５６７８９ＡＢＣＤＥＦＧ「」、。・ー＋－×");
    static const QString ascii = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+*/!?");
    // Shift_JIS 0xC2 to 0xDF (ﾂ to ﾟ) lead a two-byte UTF-8 character; 0xA1 to 0xBF
    // (｡ to ｿ) continue one.
    static const QString utf8Leads = QStringLiteral("ﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ");
    static const QString utf8Trails = QStringLiteral("｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ");
    QString text;
    const int length = draw(longest + 1);
    for (int i = 0; i < length; ++i) {
        switch (script) {
        case Script::Japanese:
            text += japanese[draw(japanese.size())];
            break;
        case Script::Ascii:
            text += ascii[draw(ascii.size())];
            break;
        case Script::HalfWidthKanaAsUtf8:
            text += utf8Leads[draw(utf8Leads.size())];
            text += utf8Trails[draw(utf8Trails.size())];
            break;
        }
    }
    return text;
}

// A catalogue of the filler and one to forty skills, each id its position, every text
// in `script` but for the numbers and the filler's (which is Japanese). Holds no comma,
// quote or line end inside a field, so it loads as it is written.
inline QString GeneratedCatalogue(const Draw &draw, Script script)
{
    QString text = script == Script::Japanese ? QStringLiteral("0,-,-,アジエル粒子,-,-,0,-,0,,,\r\n")
                                              : QStringLiteral("0,-,-,filler,-,-,0,-,0,,,\r\n");
    const int records = 1 + draw(40);
    for (int id = 1; id <= records; ++id) {
        QStringList fields{QString::number(id)};
        for (int i = 0; i < 7; ++i)
            fields << GeneratedText(draw, script, 8);
        fields.insert(8, QString::number(draw(65536) - 32768));
        for (int i = 0; i < 3; ++i)
            fields << GeneratedText(draw, script, 20);
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

inline QByteArray Utf16Bytes(const QString &text, bool bigEndian, bool mark)
{
    QByteArray bytes;
    const QString marked = mark ? QChar(0xFEFF) + text : text;
    for (const QChar c : marked) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}
