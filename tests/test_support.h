#pragma once
// Small helpers shared by the tests: CP932 bytes from readable text, skill.txt
// lines built from a few fields, small catalogues, and whole files.

#include "catalogue/cp932.h"
#include "catalogue/skill_record.h"
#include "catalogue_builder.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A fixture that cannot be encoded would test something else than it says, in
// every build type, so it stops the test run.
inline QByteArray Sjis(const QString &text)
{
    QByteArray bytes;
    if (!cp932::encode(text, bytes))
        qFatal("Sjis: the fixture text \"%s\" has no CP932 form", qUtf8Printable(text));
    return bytes;
}

// A file's bytes; a file that cannot be read gives a text naming it, so that it
// never compares equal to an empty file.
inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable: ") + path.toUtf8() + ">";
    return file.readAll();
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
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
