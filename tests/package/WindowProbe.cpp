// Loaded into the started program with LD_PRELOAD by the package tests, and
// never shipped. It watches the program's windows from inside the process as
// a user watches the screen, writes what it sees to
// $QUORVANE_PROBE_DIR/report.txt (and a picture of the main window to
// window.png). Given $QUORVANE_PROBE_TITLE it saves a new note with that
// title and $QUORVANE_PROBE_CONTENT through the editor. It ends the program
// the way a user does: it asks the main window to close and answers OK to the
// close question. A failure box on the way is noted and answered with its
// default button.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

class Probe : public QObject {
public:
    explicit Probe(QObject *parent) : QObject(parent)
    {
        m_report.setFileName(QDir(qEnvironmentVariable("QUORVANE_PROBE_DIR")).filePath(QStringLiteral("report.txt")));
        m_report.open(QIODevice::WriteOnly | QIODevice::Truncate);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Probe::look);
        timer->start(50);
    }

private:
    void note(const QString &line)
    {
        m_report.write(line.toUtf8() + '\n');
        m_report.flush();
    }

    void look()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || box->property("probeSeen").toBool())
                continue;
            box->setProperty("probeSeen", true);
            note(QStringLiteral("box %1|%2").arg(box->windowTitle(), box->text()));
            QAbstractButton *answer = box->defaultButton();
            if (box->text() == QStringLiteral("确认退出？"))
                for (QAbstractButton *button : box->buttons())
                    if (box->buttonRole(button) == QMessageBox::AcceptRole)
                        answer = button;
            if (answer) {
                note(QStringLiteral("answered %1").arg(answer->text()));
                // Later, so that the box's own event loop is the one that ends.
                QTimer::singleShot(0, answer, &QAbstractButton::click);
            }
            return;
        }
        if (m_reported)
            return;
        QWidget *window = mainWindow();
        if (!window || !window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        m_reported = true;
        note(QStringLiteral("window %1").arg(window->windowTitle()));
        note(QStringLiteral("maximized %1").arg(window->isMaximized() ? 1 : 0));
        note(QStringLiteral("desktop-file %1").arg(QGuiApplication::desktopFileName()));
        note(QStringLiteral("application %1").arg(QGuiApplication::applicationName()));
        note(QStringLiteral("icon %1").arg(window->windowIcon().isNull() ? 0 : 1));
        noteView(window, QStringLiteral("shown"));
        const QString title = qEnvironmentVariable("QUORVANE_PROBE_TITLE");
        if (!title.isEmpty()) {
            // A new note, typed and saved as a user does.
            press(window, QStringLiteral("新增笔记"));
            if (auto *box = textBox(window, QStringLiteral("笔记标题")))
                box->setPlainText(title);
            if (auto *box = textBox(window, QStringLiteral("详细内容")))
                box->setPlainText(qEnvironmentVariable("QUORVANE_PROBE_CONTENT"));
            press(window, QStringLiteral("保存"));
            noteView(window, QStringLiteral("saved"));
        }
        window->grab().save(QDir(qEnvironmentVariable("QUORVANE_PROBE_DIR")).filePath(QStringLiteral("window.png")));
        QTimer::singleShot(0, window, &QWidget::close);
    }

    void noteView(QWidget *window, const QString &when)
    {
        note(QStringLiteral("view %1").arg(when));
        for (QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
            if (view->isVisible())
                noteItems(view->model(), {}, 0);
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                note(QStringLiteral("label %1").arg(label->text()));
    }

    void press(QWidget *window, const QString &text)
    {
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            if (button->text() == text && button->isVisible() && button->isEnabled()) {
                note(QStringLiteral("pressed %1").arg(text));
                button->click();
                return;
            }
        note(QStringLiteral("missing button %1").arg(text));
    }

    static QPlainTextEdit *textBox(QWidget *window, const QString &name)
    {
        for (QPlainTextEdit *box : window->findChildren<QPlainTextEdit *>())
            if (box->accessibleName() == name && box->isEnabled())
                return box;
        return nullptr;
    }

    void noteItems(const QAbstractItemModel *model, const QModelIndex &parent, int depth)
    {
        if (!model)
            return;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            note(QStringLiteral("item %1%2").arg(QString(depth * 2, u' '), index.data().toString()));
            noteItems(model, index, depth + 1);
        }
    }

    static QWidget *mainWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && !qobject_cast<QMessageBox *>(widget)
                && widget->windowTitle() == QStringLiteral("Quorvane"))
                return widget;
        return nullptr;
    }

    QFile m_report;
    bool m_reported = false;
};

void startProbe()
{
    // The launcher runs a core application of its own before it hands over.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Once the event loop runs: the program's first boxes have loops of their own.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { new Probe(qApp); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
