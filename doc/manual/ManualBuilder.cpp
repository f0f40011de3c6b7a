// Makes the user manual's pictures from the program itself and a PDF of each
// page of the manual:
//   manual-builder --out FOLDER [PAGE.html...]
// The program starts offscreen, with temporary folders and an emulated card,
// and each of its windows is saved as FOLDER/images/<name>.png; then every
// PAGE (already in FOLDER, its pictures named relative to it) is printed to
// FOLDER/<page>.pdf. With --preview DIR, the first pages of each are also
// saved as DIR/<page>-<n>.png, for looking at.
#include "app/shell/MainDlg.h"
#include "base/Log.h"
#include "tests/support/app/AppHarness.h"
#include "tests/support/app/WindowPictures.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using vy::test::CAppHarness;
using vy::test::SWindowPicture;

// The program's log and Qt's messages, kept quiet unless something fails.
std::mutex g_logMutex;
std::string g_log;

void KeepLog(const std::string& line, void*)
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    g_log += line;
    if (line.empty() || line.back() != '\n')
        g_log += '\n';
}

void KeepQtMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    KeepLog(message.toStdString(), nullptr);
}

int Failed()
{
    std::lock_guard<std::mutex> guard(g_logMutex);
    std::fputs(g_log.c_str(), stderr);
    return 1;
}

bool TakePictures(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    CAppHarness app;
    app.StartEmulator();
    if (const int code = app.Start(); code != 0) {
        std::fprintf(stderr, "manual-builder: the program did not start (%d)\n", code);
        return false;
    }
    // Connected before the pictures are taken: the pages show a card.
    if (!CAppHarness::WaitFor([&] { return app.IsDeviceOpen(); }, 10000)) {
        std::fprintf(stderr, "manual-builder: the emulated card was not connected\n");
        return false;
    }
    CAppHarness::Pump(100);
    bool all = true;
    for (const SWindowPicture& picture : vy::test::SaveWindowPictures(app, folder)) {
        if (!picture.saved) {
            std::fprintf(stderr, "manual-builder: no picture of %s\n", picture.name.c_str());
            all = false;
        }
    }
    // The card unplugged: what the user sees before it is connected.
    app.StopEmulator();
    if (!CAppHarness::WaitFor([&] { return !app.IsDeviceOpen(); }, 10000)) {
        std::fprintf(stderr, "manual-builder: the emulated card did not go away\n");
        all = false;
    }
    CAppHarness::Pump(100);
    const QString notConnected = QString::fromStdString(folder + "/main_not_connected.png");
    if (!app.MainDlg() || !app.MainDlg()->grab().save(notConnected, "PNG")) {
        std::fprintf(stderr, "manual-builder: no picture of the window without a card\n");
        all = false;
    }
    app.Stop();
    return all;
}

// What of the page's style sheet Qt's rich text can show on paper.
constexpr const char* kPaperStyle = R"(
body { font-size: 11pt; color: #23272b; }
h1 { font-size: 20pt; }
h2 { font-size: 15pt; color: #1fa89c; margin-top: 18px; }
h3 { font-size: 12pt; }
p.lead, p.caption { color: #5c6670; }
p.other-language { font-size: 9pt; }
code, kbd { font-family: "DejaVu Sans Mono"; font-size: 9pt; background-color: #eef1f3; }
pre { font-family: "DejaVu Sans Mono"; font-size: 8pt; background-color: #eef1f3; }
table { border-collapse: collapse; }
th { background-color: #eef1f3; }
th, td { border: 1px solid #c9d0d6; padding: 3px; }
p.note { background-color: #eefaf8; }
)";

// A page of the manual laid out for A4 paper, its pictures beside it.
bool LoadPage(QTextDocument& document, const QString& page)
{
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "manual-builder: cannot read %s\n", qPrintable(page));
        return false;
    }
    document.setDefaultStyleSheet(QString::fromUtf8(kPaperStyle));
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
    document.setHtml(QString::fromUtf8(file.readAll()));
    return true;
}

bool PrintPdf(const QString& page, const QString& pdf)
{
    QTextDocument document;
    if (!LoadPage(document, page))
        return false;
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(96);
    writer.setTitle(document.metaInformation(QTextDocument::DocumentTitle));
    writer.setCreator("vyaudio");
    document.print(&writer);
    return QFileInfo(pdf).size() > 0;
}

// The first pages as the PDF lays them out, as pictures.
void SavePreview(const QString& page, const QString& stem)
{
    QTextDocument document;
    if (!LoadPage(document, page))
        return;
    const QSizeF size(700, 990);
    document.setPageSize(size);
    for (int n = 0; n < std::min(document.pageCount(), 4); ++n) {
        QImage image(size.toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(0, -n * size.height());
        document.drawContents(&painter, QRectF(QPointF(0, n * size.height()), size));
        painter.end();
        image.save(stem + "-" + QString::number(n + 1) + ".png", "PNG");
    }
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(KeepQtMessage);
    vy::SetLogSink(KeepLog, nullptr);
    QApplication qt(argc, argv);
    std::string out;
    QString preview;
    std::vector<QString> pages;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--preview" && i + 1 < argc)
            preview = QString::fromLocal8Bit(argv[++i]);
        else
            pages.push_back(QString::fromLocal8Bit(argv[i]));
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: manual-builder --out FOLDER [--preview DIR] [PAGE.html...]\n");
        return 2;
    }
    if (!TakePictures(out + "/images"))
        return Failed();
    for (const QString& page : pages) {
        const QString stem = QFileInfo(page).absolutePath() + "/" + QFileInfo(page).completeBaseName();
        if (!PrintPdf(page, stem + ".pdf")) {
            std::fprintf(stderr, "manual-builder: no PDF of %s\n", qPrintable(page));
            return Failed();
        }
        if (!preview.isEmpty())
            SavePreview(page, preview + "/" + QFileInfo(page).completeBaseName());
    }
    return 0;
}
