// The page as compiled in: every file the server hands out is there, the page asks
// for nothing else and nothing from elsewhere, and a first visit stays small.
#include "web/web_page.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillon::web {
namespace {

// The budget for everything a first visit loads.
constexpr qint64 kFirstVisitBytes = 100 * 1024;

QByteArray Resource(std::string_view path) {
  QFile file(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  return file.readAll();
}

TEST(PageFilesTest, EveryServedFileIsCompiledInAndTheirSumFitsTheBudget) {
  qint64 total = 0;
  for (const PageFile& f : PageFiles()) {
    // The SVG namespace is a name, not an address anything is fetched from.
    const QByteArray bytes = Resource(f.resource).replace("http://www.w3.org/2000/svg", "");
    EXPECT_FALSE(bytes.isEmpty()) << f.resource;
    total += bytes.size();
  }
  EXPECT_LT(total, kFirstVisitBytes);
}

TEST(PageFilesTest, EveryCompiledInFileIsServed) {
  std::set<std::string> served;
  for (const PageFile& f : PageFiles()) {
    served.insert(std::string(f.resource));
  }
  QDirIterator it(":/web", QDir::Files, QDirIterator::Subdirectories);
  int seen = 0;
  while (it.hasNext()) {
    EXPECT_TRUE(served.count(it.next().toStdString())) << it.filePath().toStdString();
    ++seen;
  }
  EXPECT_EQ(seen, static_cast<int>(served.size()));
}

TEST(PageFilesTest, ThePageRefersOnlyToServedFilesOfItsOwn) {
  const QString html = QString::fromUtf8(Resource(":/web/index.html"));
  const QRegularExpression reference(R"re((?:href|src)="([^"]*)")re");
  int references = 0;
  for (auto m = reference.globalMatch(html); m.hasNext();) {
    const std::string url = m.next().captured(1).toStdString();
    EXPECT_NE(FindPageFile("/" + url), nullptr) << url;
    ++references;
  }
  EXPECT_GE(references, 3);
  for (const PageFile& f : PageFiles()) {
    // The SVG namespace is a name, not an address anything is fetched from.
    const QByteArray bytes = Resource(f.resource).replace("http://www.w3.org/2000/svg", "");
    EXPECT_FALSE(bytes.contains("http://") || bytes.contains("https://") ||
                 bytes.contains("//cdn") || bytes.contains("@import"))
        << f.resource;
  }
}

// The policy forbids inline code: the page must have none for it to work.
TEST(PageFilesTest, ThePageHasNoInlineScriptOrStyle) {
  const QByteArray html = Resource(":/web/index.html");
  EXPECT_FALSE(html.contains("<style"));
  EXPECT_FALSE(html.contains(" style="));
  const QString text = QString::fromUtf8(html);
  EXPECT_FALSE(QRegularExpression(R"(\son[a-z]+\s*=)").match(text).hasMatch());  // onclick=
  EXPECT_FALSE(QRegularExpression(R"(<script(?![^>]*\bsrc=)[^>]*>)").match(text).hasMatch());
}

TEST(FindPageFileTest, FindsOnlyExactPaths) {
  ASSERT_NE(FindPageFile("/"), nullptr);
  EXPECT_EQ(FindPageFile("/")->resource, ":/web/index.html");
  EXPECT_EQ(FindPageFile("/app.js")->contentType, "text/javascript; charset=utf-8");
  for (const char* path : {"", "app.js", "/App.js", "/app.js/", "/../app.js", "/web/app.js",
                           "/index.html", "/page.qrc", "/ws"}) {
    EXPECT_EQ(FindPageFile(path), nullptr) << path;
  }
}

}  // namespace
}  // namespace quillon::web
