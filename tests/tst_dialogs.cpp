// The real window's own dialogs on the offscreen platform: the file dialog, the
// overwrite question and the two error messages, answered as a player would.

#include "list_click.h"
#include "test_support.h"
#include "window/widgets/choice_list.h"
#include "window/widgets/form1.h"
#include "window/widgets/slot_label.h"
#include "window/widgets/window_font.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// Answers the modal dialogs a command opens, one step per dialog in order. A dialog
// becomes the active modal widget only once its exec() loop runs, so a short
// repeating timer looks for it. Whatever a step leaves open, or shows up without a
// step for it, is recorded and closed, so that a wrong dialog fails the test
// instead of hanging it.
class DialogScript : public QObject
{
public:
    // Looks at the dialog and answers it; the answer must close it. A step that
    // will not answer says why and leaves the dialog open, to be cancelled here.
    using Step = std::function<QString(QWidget *dialog)>;

    explicit DialogScript(QList<Step> steps)
        : steps(std::move(steps))
    {
        connect(&timer, &QTimer::timeout, this, &DialogScript::poll);
        timer.start(10);
    }

    bool allAnswered() const { return next == steps.size(); }
    QString report() const
    {
        QStringList lines = problems;
        if (!allAnswered())
            lines << QStringLiteral("%1 of %2 dialogs appeared").arg(next).arg(steps.size());
        return lines.join(QStringLiteral("; "));
    }

private:
    static QString Describe(const QWidget *w)
    {
        QString text = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + w->windowTitle()
                     + QLatin1Char('"');
        if (const auto *box = qobject_cast<const QMessageBox *>(w))
            text += QStringLiteral(": ") + box->text();
        return text;
    }

    static void Dismiss(QWidget *w)
    {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }

    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || answering.contains(w))
            return;
        answering << w;
        // Answered from the event loop rather than inside this slot: a timer does not
        // fire again while its slot runs, and an answer may open a further dialog
        // (a question inside the file dialog, say) that must be seen too.
        QMetaObject::invokeMethod(
            this, [this, dialog = QPointer<QWidget>(w)] { answer(dialog); }, Qt::QueuedConnection);
    }

    void answer(const QPointer<QWidget> &w)
    {
        if (w && w->isVisible()) {
            if (next < steps.size()) {
                const QString refusal = steps[next++](w);
                if (w && w->isVisible()) {
                    problems << QStringLiteral("left open: ") + Describe(w) + QLatin1Char(' ') + refusal;
                    Dismiss(w);
                }
            } else {
                problems << QStringLiteral("unexpected ") + Describe(w);
                Dismiss(w);
            }
        }
        answering.removeAll(w); // a dialog shown again later is answered again
    }

    QList<Step> steps;
    qsizetype next = 0;
    QStringList problems;
    QList<QPointer<QWidget>> answering; // dialogs whose answer is under way
    QTimer timer;
};

struct FileDialogSeen
{
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    QString folder;
    QStringList nameFilters;
};

// Types the name into the dialog's file name field and presses Save or Open; with
// no name, presses Cancel. A name that would lead out of the given folder is not
// accepted, so that a dialog pointed elsewhere writes nothing outside the test's folders.
DialogScript::Step AnswerFileDialog(FileDialogSeen &seen, const QString &typedName, const QString &folder)
{
    return [&seen, typedName, folder](QWidget *w) -> QString {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (!dialog)
            return QStringLiteral("(a file dialog was expected)");
        seen = {dialog->acceptMode(), QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
                dialog->nameFilters()};
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!buttons || !nameEdit)
            return QStringLiteral("(no file name field or buttons found)");
        if (typedName.isEmpty()) {
            if (QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel))
                cancel->click();
            return {};
        }
        nameEdit->setText(typedName);
        const QStringList chosen = dialog->selectedFiles();
        const auto inFolder = [&](const QString &path) {
            const QDir d(folder);
            return path.startsWith(d.absolutePath() + QLatin1Char('/'))
                || path.startsWith(d.canonicalPath() + QLatin1Char('/'));
        };
        if (chosen.size() != 1 || !inFolder(chosen[0]))
            return QStringLiteral("(would choose %1)").arg(chosen.join(QStringLiteral(", ")));
        const auto accept = seen.mode == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open;
        if (QPushButton *button = buttons->button(accept))
            button->click();
        return {};
    };
}

// Puts the standard icons on dialog buttons, as some desktop styles do, so that the
// program's boxes are seen to take them off.
class ButtonIconStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool AnyButtonHasIcon(const QMessageBox &box)
{
    const QList<QAbstractButton *> buttons = box.buttons();
    return std::any_of(buttons.begin(), buttons.end(), [](const QAbstractButton *b) { return !b->icon().isNull(); });
}

struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool iconPixmapEmpty = true;
    bool buttonIcons = false;
    QMessageBox::StandardButtons buttons;
    qsizetype buttonCount = 0;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QStringList slotsBehind; // the window's slot captions while the box was up
};

DialogScript::Step AnswerBox(BoxSeen &seen, QMessageBox::StandardButton answer, const Form1 *window = nullptr)
{
    return [&seen, answer, window](QWidget *w) -> QString {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return QStringLiteral("(a message box was expected)");
        QStringList slotsBehind;
        if (window) {
            for (const SlotLabel *slot : window->ase)
                slotsBehind << slot->text();
        }
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                box->iconPixmap().isNull(),
                AnyButtonHasIcon(*box),
                box->standardButtons(),
                box->buttons().size(),
                box->standardButton(box->defaultButton()),
                slotsBehind};
        if (QAbstractButton *button = box->button(answer))
            button->click();
        return {};
    };
}

QString TestCatalogue()
{
    return FillerLine() + SkillLine(1, "念動", "攻撃", "念弾") + SkillLine(2, "光学", "守備", "鏡の盾")
         + SkillLine(3, "自然", "攻撃", "風刃");
}

// Deck files byte for byte: CP932, CR LF.
const QByteArray oldDeckBytes = "\x95\x97\x90\x6e\r\n"                                      // 風刃
                                "\x83\x41\x83\x57\x83\x47\x83\x8b\x97\xb1\x8e\x71 *29\r\n"; // アジエル粒子 *29
const QByteArray sortedDeckBytes = "\x94\x4f\x92\x65\r\n"                                      // 念弾
                                   "\x8b\xbe\x82\xcc\x8f\x82\r\n"                              // 鏡の盾
                                   "\x83\x41\x83\x57\x83\x47\x83\x8b\x97\xb1\x8e\x71 *28\r\n"; // アジエル粒子 *28

QList<int> DeckStarting(const QList<int> &first)
{
    QList<int> deck = first;
    while (deck.size() < 30)
        deck << 0;
    return deck;
}

QStringList CaptionsStarting(const QStringList &first)
{
    QStringList captions = first;
    while (captions.size() < 30)
        captions << QStringLiteral("アジエル粒子");
    return captions;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

public:
    // Qt's own file dialog on every platform. On Windows Qt would show the system's,
    // which nothing in Qt can reach to answer; the Windows smoke run drives that one.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void errorMessages_data();
    void errorMessages();
    void fileDialogOnFirstUse_data();
    void fileDialogOnFirstUse();
    void bareNameGetsSuffix_data();
    void bareNameGetsSuffix();
    void sampleDeckLoadsBack();

private:
    QString programFile(const QString &name) const { return QDir(dir->path()).filePath(name); }
    void writeProgramFile(const QString &name, const QByteArray &bytes);
    QList<int> deck() const;
    QStringList slotCaptions() const;
    QStringList folderEntries() const;

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QTemporaryDir> workingDir;
    QString startingFolder;
    std::unique_ptr<Form1> form;
};

void TestDialogs::initTestCase()
{
    QApplication::setFont(WindowFont());
    QApplication::setStyle(new ButtonIconStyle);
    // The style must really put icons on a box's buttons, or the checks below could not fail.
    const QMessageBox plain(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
    QVERIFY(AnyButtonHasIcon(plain));
    startingFolder = QDir::currentPath();
}

// Each test gets its own program folder and a shown window whose deck holds 鏡の盾
// before 念弾: unsorted, so that a save that sorts is told from one that does not.
// It runs in an empty working folder of its own, so that a dialog that opens there
// instead of in the program's folder is told apart.
void TestDialogs::init()
{
    dir = std::make_unique<QTemporaryDir>();
    workingDir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(workingDir->isValid());
    QVERIFY(QDir::setCurrent(workingDir->path()));
    writeProgramFile(QStringLiteral("skill.txt"), Sjis(TestCatalogue()));
    form = std::make_unique<Form1>(dir->path());
    QVERIFY(!form->startUp());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const struct
    {
        int category;
        int row;
        int slot;
    } placements[] = {{1, 0, 0}, {0, 0, 1}};
    for (const auto &p : placements) {
        QTest::mouseClick(form->Option1[p.category], Qt::LeftButton);
        ClickEntry(form->List1, p.row);
        QTest::mouseClick(form->ase[p.slot], Qt::LeftButton);
    }
    QCOMPARE(deck(), DeckStarting({2, 1}));
}

void TestDialogs::cleanup()
{
    form.reset();
    QDir::setCurrent(startingFolder);
    workingDir.reset();
    dir.reset();
}

void TestDialogs::writeProgramFile(const QString &name, const QByteArray &bytes)
{
    QVERIFY(WriteAll(programFile(name), bytes));
}

QList<int> TestDialogs::deck() const
{
    const Deck &d = form->editorState().deck;
    return {d.begin(), d.end()};
}

QStringList TestDialogs::slotCaptions() const
{
    QStringList captions;
    for (const SlotLabel *slot : form->ase)
        captions << slot->text();
    return captions;
}

QStringList TestDialogs::folderEntries() const
{
    return QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Saving over an existing file asks first; No leaves file and deck exactly as they were.
void TestDialogs::overwriteQuestion_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::addColumn<QList<int>>("deckAfter");
    QTest::addColumn<QStringList>("captionsAfter");
    QTest::newRow("no-keeps-file-and-deck")
        << QMessageBox::No << oldDeckBytes << DeckStarting({2, 1}) << CaptionsStarting({"鏡の盾", "念弾"});
    QTest::newRow("yes-sorts-and-rewrites")
        << QMessageBox::Yes << sortedDeckBytes << DeckStarting({1, 2}) << CaptionsStarting({"念弾", "鏡の盾"});
}

void TestDialogs::overwriteQuestion()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QByteArray, fileAfter);
    QFETCH(QList<int>, deckAfter);
    QFETCH(QStringList, captionsAfter);
    writeProgramFile(QStringLiteral("old.txt"), oldDeckBytes);

    FileDialogSeen fileDialog;
    BoxSeen question;
    DialogScript script(
        {AnswerFileDialog(fileDialog, QStringLiteral("old.txt"), dir->path()), AnswerBox(question, answer)});
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(script.allAnswered(), qPrintable(script.report()), 3000);
    QVERIFY2(script.report().isEmpty(), qPrintable(script.report()));

    QCOMPARE(fileDialog.mode, QFileDialog::AcceptSave);
    QCOMPARE(question.text, QStringLiteral("上書きしますか？"));
    QCOMPARE(question.title, QStringLiteral("ぽるむ"));
    QCOMPARE(question.icon, QMessageBox::NoIcon);
    QVERIFY(question.iconPixmapEmpty);
    QVERIFY(!question.buttonIcons);
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.buttonCount, 2);
    QCOMPARE(question.defaultButton, QMessageBox::Yes);

    QCOMPARE(ReadAll(programFile(QStringLiteral("old.txt"))), fileAfter);
    QCOMPARE(deck(), deckAfter);
    QCOMPARE(slotCaptions(), captionsAfter);
    QCOMPARE(folderEntries(), (QStringList{"old.txt", "skill.txt"}));
}

// A failed load or save says so in a box with one OK button; a failed load leaves
// an empty deck, a failed save leaves no file behind.
void TestDialogs::errorMessages_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QByteArray>("damagedDeck"); // written to bad.txt when not empty
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("captionsBehind"); // while the box is up
    QTest::addColumn<QList<int>>("deckAfter");
    QTest::addColumn<QStringList>("captionsAfter");
    QTest::addColumn<QStringList>("folderAfter");
    // "風刃", then "念弾 *三": 風刃 lands in slot 0 before the count in words fails the
    // read, and shows behind the box; then the deck is emptied.
    QTest::newRow("load-count-in-words")
        << false << "bad.txt" << QByteArray("\x95\x97\x90\x6e\r\n\x94\x4f\x92\x65 *\x8e\x4f\r\n") << "読み込みエラー"
        << CaptionsStarting({"風刃"}) << DeckStarting({}) << CaptionsStarting({}) << QStringList{"bad.txt", "skill.txt"};
    // "風刃", then "アジエル粒子 *30": one entry more than the deck has slots.
    QTest::newRow("load-past-last-slot")
        << false << "bad.txt"
        << QByteArray("\x95\x97\x90\x6e\r\n\x83\x41\x83\x57\x83\x47\x83\x8b\x97\xb1\x8e\x71 *30\r\n") << "読み込みエラー"
        << CaptionsStarting({"風刃"}) << DeckStarting({}) << CaptionsStarting({}) << QStringList{"bad.txt", "skill.txt"};
    // The deck is sorted before the write finds that the folder is not there.
    QTest::newRow("save-into-missing-folder")
        << true << "gone/deck.txt" << QByteArray() << "保存エラー" << CaptionsStarting({"念弾", "鏡の盾"})
        << DeckStarting({1, 2}) << CaptionsStarting({"念弾", "鏡の盾"}) << QStringList{"skill.txt"};
}

void TestDialogs::errorMessages()
{
    QFETCH(bool, save);
    QFETCH(QString, typedName);
    QFETCH(QByteArray, damagedDeck);
    QFETCH(QString, message);
    QFETCH(QStringList, captionsBehind);
    QFETCH(QList<int>, deckAfter);
    QFETCH(QStringList, captionsAfter);
    QFETCH(QStringList, folderAfter);
    if (!damagedDeck.isEmpty())
        writeProgramFile(QStringLiteral("bad.txt"), damagedDeck);

    FileDialogSeen fileDialog;
    BoxSeen error;
    DialogScript script(
        {AnswerFileDialog(fileDialog, typedName, dir->path()), AnswerBox(error, QMessageBox::Ok, form.get())});
    QTest::mouseClick(save ? form->Command1 : form->Command2, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(script.allAnswered(), qPrintable(script.report()), 3000);
    QVERIFY2(script.report().isEmpty(), qPrintable(script.report()));

    QCOMPARE(error.text, message);
    QCOMPARE(error.title, QStringLiteral("ぽるむ"));
    QCOMPARE(error.icon, QMessageBox::NoIcon);
    QVERIFY(error.iconPixmapEmpty);
    QVERIFY(!error.buttonIcons);
    QCOMPARE(error.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(error.buttonCount, 1);
    QCOMPARE(error.defaultButton, QMessageBox::Ok);
    QCOMPARE(error.slotsBehind, captionsBehind);

    QCOMPARE(deck(), deckAfter);
    QCOMPARE(slotCaptions(), captionsAfter);
    QCOMPARE(folderEntries(), folderAfter);
}

// The first file dialog of a run opens in the program's folder and offers text
// files; cancelling it changes nothing and shows nothing.
void TestDialogs::fileDialogOnFirstUse_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QFileDialog::AcceptMode>("mode");
    QTest::newRow("save") << true << QFileDialog::AcceptSave;
    QTest::newRow("load") << false << QFileDialog::AcceptOpen;
}

void TestDialogs::fileDialogOnFirstUse()
{
    QFETCH(bool, save);
    QFETCH(QFileDialog::AcceptMode, mode);
    writeProgramFile(QStringLiteral("old.txt"), oldDeckBytes);

    FileDialogSeen fileDialog;
    DialogScript script({AnswerFileDialog(fileDialog, QString(), dir->path())});
    QTest::mouseClick(save ? form->Command1 : form->Command2, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(script.allAnswered(), qPrintable(script.report()), 3000);
    // Anything shown after the cancel, a message box included, is reported here.
    QVERIFY2(script.report().isEmpty(), qPrintable(script.report()));

    QCOMPARE(fileDialog.mode, mode);
    QCOMPARE(fileDialog.folder, QFileInfo(dir->path()).canonicalFilePath());
    QCOMPARE(fileDialog.nameFilters, QStringList{"*.txt"});

    QCOMPARE(deck(), DeckStarting({2, 1}));
    QCOMPARE(slotCaptions(), CaptionsStarting({"鏡の盾", "念弾"}));
    QCOMPARE(folderEntries(), (QStringList{"old.txt", "skill.txt"}));
    QCOMPARE(ReadAll(programFile(QStringLiteral("old.txt"))), oldDeckBytes);
}

// A name typed without an extension means the .txt file, for saving and loading alike.
void TestDialogs::bareNameGetsSuffix_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QByteArray>("existingDeck"); // written to deck.txt when not empty
    QTest::addColumn<QByteArray>("deckFileAfter");
    QTest::addColumn<QList<int>>("deckAfter");
    QTest::newRow("save-new-name") << true << QByteArray() << sortedDeckBytes << DeckStarting({1, 2});
    QTest::newRow("load-existing-name") << false << QByteArray("\x95\x97\x90\x6e *2\r\n")
                                        << QByteArray("\x95\x97\x90\x6e *2\r\n") << DeckStarting({3, 3});
}

void TestDialogs::bareNameGetsSuffix()
{
    QFETCH(bool, save);
    QFETCH(QByteArray, existingDeck);
    QFETCH(QByteArray, deckFileAfter);
    QFETCH(QList<int>, deckAfter);
    if (!existingDeck.isEmpty())
        writeProgramFile(QStringLiteral("deck.txt"), existingDeck);

    // Saving under a new name asks nothing: the file dialog is the only dialog.
    FileDialogSeen fileDialog;
    DialogScript script({AnswerFileDialog(fileDialog, QStringLiteral("deck"), dir->path())});
    QTest::mouseClick(save ? form->Command1 : form->Command2, Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(script.allAnswered(), qPrintable(script.report()), 3000);
    QVERIFY2(script.report().isEmpty(), qPrintable(script.report()));

    QCOMPARE(folderEntries(), (QStringList{"deck.txt", "skill.txt"}));
    QCOMPARE(ReadAll(programFile(QStringLiteral("deck.txt"))), deckFileAfter);
    QCOMPARE(deck(), deckAfter);
}

// With the bundled catalogue, a deck holding names that need quotes (a comma) is
// saved, emptied with 解体 and loaded back from the same file as itself.
void TestDialogs::sampleDeckLoadsBack()
{
    QFile sample(QStringLiteral(":/sample/skill.txt"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    form.reset();
    writeProgramFile(QStringLiteral("skill.txt"), sample.readAll());
    form = std::make_unique<Form1>(dir->path());
    QVERIFY(!form->startUp());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    const auto choose = [this](int category, const QString &name) {
        QTest::mouseClick(form->Option1[category], Qt::LeftButton);
        const QList<QListWidgetItem *> found = form->List1->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        ClickEntry(form->List1, form->List1->row(found[0]));
        QCOMPARE(form->label(1)->text(), name);
    };
    choose(0, QStringLiteral("光れ,そして弾けろ"));
    QTest::mouseClick(form->ase[5], Qt::LeftButton);
    QTest::mouseClick(form->ase[12], Qt::RightButton);
    QTest::mouseClick(form->ase[20], Qt::LeftButton);
    choose(1, QStringLiteral("念の壁"));
    QTest::mouseClick(form->ase[0], Qt::LeftButton);
    QTest::mouseClick(form->ase[1], Qt::LeftButton);
    choose(0, QStringLiteral("念弾"));
    QTest::mouseClick(form->ase[29], Qt::LeftButton);

    // Each script answers the dialogs of one command and is gone before the next.
    const auto answerFileDialog = [this](QPushButton *command) {
        FileDialogSeen seen;
        DialogScript script({AnswerFileDialog(seen, QStringLiteral("deck.txt"), dir->path())});
        QTest::mouseClick(command, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(script.allAnswered(), qPrintable(script.report()), 3000);
        // Nothing else: no 上書きしますか？, 保存エラー or 読み込みエラー.
        QVERIFY2(script.report().isEmpty(), qPrintable(script.report()));
    };
    answerFileDialog(form->Command1);
    if (QTest::currentTestFailed())
        return;
    // 念弾, 光れ,そして弾けろ three times in quotes, 念の壁 twice, then the empty slots.
    QCOMPARE(ReadAll(programFile(QStringLiteral("deck.txt"))),
             QByteArray("\x94\x4f\x92\x65\r\n"
                        "\"\x8c\xf5\x82\xea,\x82\xbb\x82\xb5\x82\xc4\x92\x65\x82\xaf\x82\xeb *3\"\r\n"
                        "\x94\x4f\x82\xcc\x95\xc7 *2\r\n"
                        "\x83\x41\x83\x57\x83\x47\x83\x8b\x97\xb1\x8e\x71 *24\r\n"));
    const QList<int> saved = deck();
    QCOMPARE(saved, DeckStarting({1, 18, 18, 18, 5, 5}));
    const QStringList shown = slotCaptions();

    QTest::mouseClick(form->Command4, Qt::LeftButton);
    QCOMPARE(deck(), DeckStarting({}));

    answerFileDialog(form->Command2);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(deck(), saved);
    QCOMPARE(slotCaptions(), shown);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
