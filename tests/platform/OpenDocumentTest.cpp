/*
 * Checks that OpenDocument hands a local path to Qt's desktop services as a file URL whose local
 * path is the original string, for a file and for a folder, and that a missing or empty path is
 * refused before any URL is handed on. UrlCatcher, registered as the handler of the "file" scheme,
 * records those URLs in place of a real desktop application.
 */
#include "platform/OpenDocument.h"

#include "tests/support/TempDir.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

namespace vy {
namespace {

// Stands in for the desktop's default application: takes the URLs handed to
// the "file" scheme.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(OpenDocument, HandsTheExactFileUrlToTheDesktop)
{
    test::CTempDir dir;
    // The name holds shell metacharacters and quotes, so an exact match below shows that nothing
    // quoted, split or ran them.
    const std::string path = dir.File("manual $(touch x); 'quoted' & more.pdf");
    test::WriteFileBytes(path, "%PDF");
    UrlCatcher catcher;
    // Qt now calls the catcher's open slot for each file URL instead of starting a desktop
    // application.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    const bool opened = OpenDocument(path);
    const bool folderOpened = OpenDocument(dir.Path());
    // Unregistered before any ASSERT can end the test early, so the handler never outlives the
    // catcher on this stack frame.
    QDesktopServices::unsetUrlHandler("file");

    EXPECT_TRUE(opened);
    EXPECT_TRUE(folderOpened);
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), path);
    EXPECT_EQ(catcher.urls[1].toLocalFile().toStdString(), dir.Path());
}

TEST(OpenDocument, MissingFileIsRefused)
{
    test::CTempDir dir;
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    EXPECT_FALSE(OpenDocument(dir.File("missing.pdf")));
    // An empty path is refused like a missing file.
    EXPECT_FALSE(OpenDocument(""));
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(catcher.urls.isEmpty());
}

} // namespace
} // namespace vy

#include "OpenDocumentTest.moc"
