#pragma once
// Small helpers shared by the tests: CP932 bytes from readable text, skill.txt
// lines built from a few fields, and small catalogues.

#include "catalogue/cp932.h"
#include "catalogue/skill_record.h"
#include "catalogue_builder.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

inline QByteArray Sjis(const QString &text)
{
    QByteArray bytes;
    const bool ok = cp932::encode(text, bytes);
    Q_ASSERT(ok);
    return bytes;
}

// One skill.txt line of twelve fields; fields not given are plausible fillers.
inline QString SkillLine(int id, const QString &kto, const QString &category, const QString &name,
                         const QString &lim = QStringLiteral("0"), const QString &kata = QString())
{
    return QStringLiteral("%1,%2,%3,%4,2,3,%5,近,0,%6,一行目,二行目\r\n")
        .arg(id)
        .arg(kto, category, name, lim, kata);
}

inline QString FillerLine()
{
    return QStringLiteral("0,-,-,アジエル粒子,-,-,0,-,0,,空き,\r\n");
}
