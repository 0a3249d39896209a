// `cmake --install` into a temporary prefix: the program, the desktop entry, the icon set, the
// map file type, the licence, the changelog and the manual page land where desktops and Debian
// look for them, and each one is well formed; the program is hardened; the Debian package
// holds the same.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

const QString sourceDir = QStringLiteral(ZIRF_SOURCE_DIR);
const QString buildDir = QStringLiteral(ZIRF_BUILD_DIR);

struct ToolRun {
  int exitCode = -1; // -1 when the tool could not be started or did not finish
  QString output;    // standard output and standard error together
};

// dataDir, when given, is put first in XDG_DATA_DIRS so the tool accepts a database kept there.
ToolRun RunTool(const QString &program, const QStringList &arguments, const QString &dataDir = QString(),
                int timeoutMs = 120000) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("DESTDIR"); // would send the install somewhere other than the prefix
  if (!dataDir.isEmpty())
    environment.insert("XDG_DATA_DIRS", dataDir + ":" + environment.value("XDG_DATA_DIRS", "/usr/share"));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit) {
    run.output = program + ": " + process.errorString();
    return run;
  }
  run.exitCode = process.exitCode();
  run.output = QString::fromLocal8Bit(process.readAll());
  return run;
}

// A tool the checks need; the test fails (never skips) when scripts/install-deps.sh was not run.
QString RequiredTool(const char *name) {
  const QString path = QStandardPaths::findExecutable(name);
  EXPECT_FALSE(path.isEmpty()) << name << " is missing: run scripts/install-deps.sh";
  return path;
}

QByteArray FileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The install runs once; every test looks at the same prefix.
class InstalledTree : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    prefix = std::make_unique<QTemporaryDir>();
    install = RunTool(ZIRF_CMAKE_COMMAND, {"--install", buildDir, "--prefix", prefix->path()});
  }
  static void TearDownTestSuite() { prefix.reset(); }

  void SetUp() override { ASSERT_EQ(install.exitCode, 0) << install.output.toStdString(); }

  static QString Installed(const QString &relative) { return prefix->path() + "/" + relative; }

  static inline std::unique_ptr<QTemporaryDir> prefix;
  static inline ToolRun install;
};

const int iconSizes[] = {16, 32, 48, 64, 128, 256};

QString IconPath(int size) { return QString("share/icons/hicolor/%1x%1/apps/zirf.png").arg(size); }

// The files every install holds besides the icons.
const QStringList installedFiles = {"bin/zirf",
                                    "bin/zirf-decode",
                                    "bin/zirf-tiles",
                                    "share/man/man1/zirf-decode.1.gz",
                                    "share/man/man1/zirf-tiles.1.gz",
                                    "share/applications/zirf.desktop",
                                    "share/mime/packages/zirf.xml",
                                    "share/icons/hicolor/scalable/apps/zirf.svg",
                                    "share/doc/zirf/copyright",
                                    "share/doc/zirf/changelog.Debian.gz",
                                    "share/man/man1/zirf.1.gz",
                                    "share/lintian/overrides/zirf"};

// The text of a file compressed with gzip; empty when it cannot be read.
QString Gunzipped(const QString &path) {
  const ToolRun run = RunTool("gzip", {"-dc", path});
  return run.exitCode == 0 ? run.output : QString();
}

TEST_F(InstalledTree, HoldsExactlyTheProgramEntryIconsMimeTypeAndDocuments) {
  QSet<QString> expected(installedFiles.begin(), installedFiles.end());
  for (int size : iconSizes)
    expected.insert(IconPath(size));
  QSet<QString> found;
  QDirIterator it(prefix->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    found.insert(QDir(prefix->path()).relativeFilePath(it.next()));
  EXPECT_EQ(found, expected) << "installed: " << QStringList(found.values()).join(' ').toStdString();

  for (const char *name :
       {"bin/zirf", "bin/zirf-decode", "bin/zirf-tiles"}) { // the program finds its decoder beside it
    const QFileInfo program(Installed(name));
    EXPECT_TRUE(program.isExecutable()) << name;
    EXPECT_GT(program.size(), 0) << name;
  }
}

TEST_F(InstalledTree, DesktopEntryValidatesAndStartsZirfWithItsIconAndClaimsNoFileType) {
  const QString validator = RequiredTool("desktop-file-validate");
  ASSERT_FALSE(validator.isEmpty());
  const QString entry = Installed("share/applications/zirf.desktop");
  const ToolRun check = RunTool(validator, {entry});
  EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
  EXPECT_EQ(check.output.toStdString(), "") << "warnings count as faults";

  const QStringList lines = QString::fromUtf8(FileBytes(entry)).split('\n');
  for (const char *line : {"[Desktop Entry]", "Type=Application", "Name=ZIRF", "Exec=zirf", "Icon=zirf",
                           "Categories=Graphics;2DGraphics;RasterGraphics;"})
    EXPECT_TRUE(lines.contains(line)) << line;
  EXPECT_EQ(lines.first(), "[Desktop Entry]");
  // ZIRF takes no arguments, so the entry passes none and offers to open no file type.
  for (const QString &line : lines) {
    EXPECT_FALSE(line.startsWith("MimeType")) << line.toStdString();
    EXPECT_FALSE(line.contains(QRegularExpression("%[fFuUick]"))) << line.toStdString();
  }
}

// What a file manager would offer for a map file, with the installed program, entry and type
// in front of the system's: gio's list of the type's registered applications. gio offers only
// entries whose program is on the PATH.
QString OfferedOpeners(const QString &programDir, const QString &entryText, const QString &mimeXml) {
  QTemporaryDir data;
  QDir().mkpath(data.path() + "/applications");
  QDir().mkpath(data.path() + "/mime/packages");
  QFile entry(data.path() + "/applications/zirf.desktop");
  if (!entry.open(QIODevice::WriteOnly) || entry.write(entryText.toUtf8()) < 0)
    return "cannot write the entry";
  entry.close();
  QFile::copy(mimeXml, data.path() + "/mime/packages/zirf.xml");
  RunTool(RequiredTool("update-mime-database"), {data.path() + "/mime"}, data.path());
  RunTool(RequiredTool("update-desktop-database"), {data.path() + "/applications"});
  QProcess gio;
  QProcessEnvironment environment; // nothing of the desktop the test runs in
  environment.insert("HOME", data.path());
  environment.insert("PATH", programDir + ":/usr/bin:/bin");
  environment.insert("XDG_DATA_DIRS", data.path() + ":/usr/share");
  gio.setProcessEnvironment(environment);
  gio.setProcessChannelMode(QProcess::MergedChannels);
  gio.start(RequiredTool("gio"), {"mime", "application/x-zirf-map"});
  gio.waitForFinished(60000);
  return QString::fromUtf8(gio.readAll());
}

TEST_F(InstalledTree, FileManagersDoNotOfferZirfForMapFiles) {
  const QString entry = QString::fromUtf8(FileBytes(Installed("share/applications/zirf.desktop")));
  const QString mimeXml = Installed("share/mime/packages/zirf.xml");
  const QString offered = OfferedOpeners(Installed("bin"), entry, mimeXml);
  EXPECT_FALSE(offered.contains("zirf.desktop")) << offered.toStdString();
  // The same check finds an entry that does claim the type.
  const QString claiming = OfferedOpeners(Installed("bin"), entry + "MimeType=application/x-zirf-map;\n", mimeXml);
  EXPECT_TRUE(claiming.contains("zirf.desktop")) << claiming.toStdString();
}

TEST_F(InstalledTree, IconsHaveTheirSizesAndShowOneSharpDesign) {
  const QImage smallest(Installed(IconPath(16)));
  ASSERT_EQ(smallest.size(), QSize(16, 16));
  // The design is drawn on a 16 x 16 grid: every size is the 16-pixel icon enlarged in whole blocks.
  for (int size : iconSizes) {
    const QImage icon(Installed(IconPath(size)));
    ASSERT_EQ(icon.size(), QSize(size, size)) << size;
    const QImage blocks = smallest.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(icon.convertToFormat(QImage::Format_RGB32), blocks.convertToFormat(QImage::Format_RGB32)) << size;
  }
  // The corners are grid lines, the top-left tile is blue, the bottom-right tile dark with a white middle.
  EXPECT_EQ(smallest.pixel(0, 0), qRgb(0xff, 0x00, 0xff));
  EXPECT_EQ(smallest.pixel(15, 15), qRgb(0xff, 0x00, 0xff));
  EXPECT_EQ(smallest.pixel(1, 1), qRgb(0x2e, 0x7d, 0xd7));
  EXPECT_EQ(smallest.pixel(14, 1), qRgb(0xf2, 0xb6, 0x32));
  EXPECT_EQ(smallest.pixel(1, 14), qRgb(0x5c, 0xb8, 0x5c));
  EXPECT_EQ(smallest.pixel(9, 9), qRgb(0x2b, 0x2b, 0x40));
  EXPECT_EQ(smallest.pixel(11, 12), qRgb(0xff, 0xff, 0xff));
}

TEST_F(InstalledTree, WindowIconIsTheInstalledIcon) {
  const struct {
    int size;
    const char *resource; // the file the window's icon is built from
  } windowIcons[] = {{16, "icon-16.png"}, {32, "icon.png"},      {48, "icon-48.png"},
                     {64, "icon-64.png"}, {128, "icon-128.png"}, {256, "icon-256.png"}};
  for (const auto &icon : windowIcons) {
    const QByteArray window = FileBytes(sourceDir + "/platform/icons/" + icon.resource);
    EXPECT_FALSE(window.isEmpty()) << icon.resource;
    EXPECT_EQ(window, FileBytes(Installed(IconPath(icon.size)))) << icon.resource;
  }
}

TEST_F(InstalledTree, ScalableIconIsAnSvgOnTheSixteenUnitGrid) {
  QFile file(Installed("share/icons/hicolor/scalable/apps/zirf.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader svg(&file);
  ASSERT_TRUE(svg.readNextStartElement());
  EXPECT_EQ(svg.name(), QStringLiteral("svg"));
  EXPECT_EQ(svg.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
  EXPECT_EQ(svg.attributes().value("viewBox"), QStringLiteral("0 0 16 16"));
  int rectangles = 0;
  while (svg.readNextStartElement()) {
    ++rectangles;
    EXPECT_EQ(svg.name(), QStringLiteral("rect"));
    svg.skipCurrentElement();
  }
  EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  EXPECT_EQ(rectangles, 6); // grid background, four tiles, the white square
}

TEST_F(InstalledTree, MimeTypeNamesMapFilesAndBuildsIntoADatabase) {
  const QString mimeXml = Installed("share/mime/packages/zirf.xml");
  QFile file(mimeXml);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QStringList seen; // element: value, in document order
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    if (xml.name() == QStringLiteral("mime-type"))
      seen << "type: " + xml.attributes().value("type").toString();
    else if (xml.name() == QStringLiteral("comment"))
      seen << "comment: " + xml.readElementText();
    else if (xml.name() == QStringLiteral("glob"))
      seen << "glob: " + xml.attributes().value("pattern").toString();
    else if (xml.name() == QStringLiteral("generic-icon"))
      seen << "icon: " + xml.attributes().value("name").toString();
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(seen, QStringList({"type: application/x-zirf-map", "comment: ZIRF tile map", "icon: text-x-generic",
                               "glob: *.zirf-map"}));

  // What a desktop does after the install: build the database and find the type by its glob.
  const QString updater = RequiredTool("update-mime-database");
  ASSERT_FALSE(updater.isEmpty());
  QTemporaryDir database;
  ASSERT_TRUE(QDir().mkpath(database.path() + "/mime/packages"));
  ASSERT_TRUE(QFile::copy(mimeXml, database.path() + "/mime/packages/zirf.xml"));
  const ToolRun update = RunTool(updater, {database.path() + "/mime"}, database.path());
  EXPECT_EQ(update.exitCode, 0) << update.output.toStdString();
  EXPECT_EQ(update.output.toStdString(), "") << "warnings count as faults";
  EXPECT_TRUE(QFileInfo::exists(database.path() + "/mime/application/x-zirf-map.xml"));
  EXPECT_TRUE(
      QString::fromUtf8(FileBytes(database.path() + "/mime/globs2")).contains(":application/x-zirf-map:*.zirf-map"));
  EXPECT_TRUE(QString::fromUtf8(FileBytes(database.path() + "/mime/generic-icons"))
                  .contains("application/x-zirf-map:text-x-generic"));
}

// The licence travels with the program, in Debian's machine-readable copyright format, with
// every line of the licence text of the sources.
TEST_F(InstalledTree, CopyrightFileHoldsTheWholeLicence) {
  const QStringList copyright = QString::fromUtf8(FileBytes(Installed("share/doc/zirf/copyright"))).split('\n');
  ASSERT_FALSE(copyright.isEmpty());
  EXPECT_EQ(copyright.first(), "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
  for (const char *line : {"Files: *", "Copyright: 2026 ZIRF developers", "License: Expat"})
    EXPECT_TRUE(copyright.contains(line)) << line;
  const QStringList licence = QString::fromUtf8(FileBytes(sourceDir + "/LICENSE")).split('\n');
  int body = 0;
  for (const QString &line : licence.mid(4)) { // after the title and the copyright line
    if (line.isEmpty())
      continue;
    EXPECT_TRUE(copyright.contains(" " + line)) << line.toStdString();
    ++body;
  }
  EXPECT_GE(body, 15);
  EXPECT_GE(copyright.count(" ."), 2) << "paragraph breaks of the licence";
}

TEST_F(InstalledTree, ChangelogIsDebianFormatForThisVersionWithAContactAddress) {
  const QStringList changelog = Gunzipped(Installed("share/doc/zirf/changelog.Debian.gz")).split('\n');
  ASSERT_GE(changelog.size(), 4);
  EXPECT_EQ(changelog.first(), "zirf (1.0.0-1) unstable; urgency=medium");
  const QRegularExpression trailer(
      R"(^ -- [^<]+ <[^@>\s]+@[^@>\s]+\.[a-z]+>  \w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}$)");
  EXPECT_TRUE(changelog.filter(trailer).size() == 1)
      << Gunzipped(Installed("share/doc/zirf/changelog.Debian.gz")).toStdString();
}

// man's own check, as lintian runs it: each page formats without a warning and has the
// sections a user looks for.
TEST_F(InstalledTree, ManualPagesFormatCleanlyAndCoverWhatAUserLooksFor) {
  const std::vector<std::pair<const char *, QStringList>> pages = {
      {"share/man/man1/zirf.1.gz",
       {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH CONTROLS", ".SH MAP FILE FORMAT", ".SH FILES",
        ".SH EXIT STATUS"}},
      {"share/man/man1/zirf-tiles.1.gz",
       {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH EXIT STATUS", ".SH EXAMPLES"}},
  };
  for (const auto &[name, sections] : pages) {
    SCOPED_TRACE(name);
    const QString page = Installed(name);
    const QString source = Gunzipped(page);
    for (const QString &section : sections)
      EXPECT_TRUE(source.contains(section)) << section.toStdString();
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MANWIDTH", "80");
    man.setProcessEnvironment(environment);
    man.start(RequiredTool("man"), {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page});
    ASSERT_TRUE(man.waitForFinished(60000));
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(man.readAllStandardError()).toStdString(), "") << "warnings count as faults";
  }
}

// Every installed program file (the program and any helper beside it) is position
// independent, has its relocations resolved at start and then read-only, and carries the
// stack protector; the program also its fortified libc calls.
TEST_F(InstalledTree, EveryProgramFileIsHardened) {
  const QString readelf = RequiredTool("readelf");
  ASSERT_FALSE(readelf.isEmpty());
  QStringList programs;
  QDirIterator it(prefix->path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (FileBytes(path).startsWith("\x7f\x45\x4c\x46")) // the ELF signature
      programs << path;
  }
  EXPECT_TRUE(programs.contains(Installed("bin/zirf")));
  for (const QString &program : programs) {
    const std::string name = QDir(prefix->path()).relativeFilePath(program).toStdString();
    const QString header = RunTool(readelf, {"-hlW", program}).output;
    const QString dynamic = RunTool(readelf, {"-dW", program}).output;
    const QString symbols = RunTool(readelf, {"-sW", "--dyn-syms", program}).output;
    EXPECT_TRUE(header.contains(QRegularExpression("Type:\\s+DYN"))) << name << ": not a PIE";
    EXPECT_TRUE(header.contains("GNU_RELRO")) << name << ": no RELRO";
    EXPECT_TRUE(dynamic.contains("BIND_NOW")) << name << ": no BIND_NOW";
    EXPECT_TRUE(symbols.contains("__stack_chk_fail")) << name << ": no stack protector";
    // A small helper may call no libc function that has a fortified form; lintian, run by
    // scripts/package-check.sh, judges those. The program itself calls several.
    if (program == Installed("bin/zirf")) {
      EXPECT_TRUE(symbols.contains(QRegularExpression("__\\w+_chk@"))) << name << ": no fortified calls";
    }
  }
}

// The Debian package CPack builds from the same tree: the same files under /usr, the licence
// and manual page among them, and a maintainer that can be written to. CPack first brings
// the whole build up to date, which takes long only when the test runs before the build is
// complete. (scripts/package-check.sh runs lintian on a package built without the tests.)
TEST_F(InstalledTree, DebianPackageHoldsTheInstallUnderUsrWithAMaintainerAddress) {
  QTemporaryDir packageDir;
  const ToolRun pack =
      RunTool(ZIRF_CPACK_COMMAND, {"-G", "DEB", "--config", buildDir + "/CPackConfig.cmake", "-B", packageDir.path()},
              QString(), 900000);
  ASSERT_EQ(pack.exitCode, 0) << pack.output.toStdString();
  const QStringList packages = QDir(packageDir.path()).entryList({"zirf_*.deb"}, QDir::Files);
  ASSERT_EQ(packages.size(), 1) << pack.output.toStdString();
  const QString package = packageDir.filePath(packages.first());
  const QString listing = RunTool("dpkg-deb", {"--contents", package}).output;
  for (const QString &file : installedFiles)
    EXPECT_TRUE(listing.contains("./usr/" + file + "\n")) << file.toStdString();
  const QString maintainer = RunTool("dpkg-deb", {"--field", package, "Maintainer"}).output.trimmed();
  EXPECT_TRUE(maintainer.contains(QRegularExpression(R"(^[^<]+ <[^@>\s]+@[^@>\s]+>$)"))) << maintainer.toStdString();
  EXPECT_EQ(RunTool("dpkg-deb", {"--field", package, "Version"}).output.trimmed(), "1.0.0-1");
}

} // namespace
