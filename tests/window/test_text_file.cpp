// The saved text file: its bytes (encoded by the core, tested there), replacing a file, and
// failures that must leave an earlier file exactly as it was.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <functional>

#include "errors.h"
#include "text_file.h"

using karvelin::SaveTextFile;

namespace {

constexpr uid_t kNobody = 65534;

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
  return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

enum TChildResult { kSaved = 0, kThrew = 1, kOtherError = 2, kNoPrivilegeDrop = 77 };

// Runs `save` in a child process, as an unprivileged user when asked (root writes read-only
// files and folders without a murmur; any other user already is one) and with files limited to
// `sizeLimit` bytes when it is not zero, which makes writing fail as on a full disk.
int RunInChild(const std::function<void()>& save, bool asNobody, rlim_t sizeLimit) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(kNoPrivilegeDrop);
    if (sizeLimit != 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{sizeLimit, sizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(kOtherError);
    }
    try {
      save();
    } catch (const karvelin::Exception&) {
      _exit(kThrew);
    } catch (...) {
      _exit(kOtherError);
    }
    _exit(kSaved);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kOtherError;
  return WEXITSTATUS(status);
}

}  // namespace

class TestTextFile : public QObject {
  Q_OBJECT

 private slots:
  void replacesALongerFileCompletely() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("out.txt"));
    WriteAll(path, QByteArray(5000, 'x'));

    SaveTextFile(path, "7\t8\t\r\n\xE4\r\n");

    QCOMPARE(ReadAll(path), QByteArray("7\t8\t\r\n\xE4\r\n"));
    QCOMPARE(Entries(folder.path()), QStringList{QStringLiteral("out.txt")});
  }

  void emptyTextWritesZeroBytes() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("empty.txt"));
    WriteAll(path, "old");
    SaveTextFile(path, "");
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
  }

  // A file with a second hard link is written in place, so that both names keep showing one file
  // (a rename would have split them), and nothing is left beside it.
  void aHardLinkedFileKeepsItsLinks() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.txt"));
    const QString link = folder.filePath(QStringLiteral("link.txt"));
    WriteAll(path, QByteArray(5000, 'x'));
    QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()) == 0);

    SaveTextFile(path, "1\t2\t\r\n");

    QCOMPARE(ReadAll(path), QByteArray("1\t2\t\r\n"));
    QCOMPARE(ReadAll(link), QByteArray("1\t2\t\r\n"));
    QCOMPARE(Entries(folder.path()),
             (QStringList{QStringLiteral("link.txt"), QStringLiteral("out.txt")}));
  }

  void missingFolderThrows() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("nowhere/out.txt"));
    QVERIFY_THROWS_EXCEPTION(karvelin::Exception, SaveTextFile(path, "x"));
    QCOMPARE(Entries(folder.path()), QStringList());
  }

  // The first row shows that the child can save at all, so that the failures below are the
  // save's and not the harness's.
  void failureKeepsTheEarlierFile_data() {
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<bool>("saves");

    QTest::newRow("writable file, unprivileged") << true << 0777 << 0666 << 0 << true;
    QTest::newRow("read-only file in a writable folder") << true << 0777 << 0444 << 0 << false;
    // Written in place, as the command-line tool and the Win32 window write it.
    QTest::newRow("writable file in a folder without write access")
        << true << 0555 << 0666 << 0 << true;
    QTest::newRow("disk full") << false << 0755 << 0644 << 4096 << false;
  }

  void failureKeepsTheEarlierFile() {
    QFETCH(bool, asNobody);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(int, sizeLimit);
    QFETCH(bool, saves);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("matrix.txt"));
    const QByteArray old("old matrix\r\n");
    WriteAll(path, old);
    QVERIFY(chmod(QFile::encodeName(path).constData(), fileMode) == 0);
    QVERIFY(chmod(QFile::encodeName(folder.path()).constData(), folderMode) == 0);

    const std::string text(64 * 1024, '5');
    const int result = RunInChild([&] { SaveTextFile(path, text); }, asNobody, sizeLimit);
    chmod(QFile::encodeName(folder.path()).constData(), 0700);
    if (result == kNoPrivilegeDrop) QSKIP("cannot switch to an unprivileged user here");

    QCOMPARE(result, saves ? int(kSaved) : int(kThrew));
    QCOMPARE(ReadAll(path), saves ? QByteArray::fromStdString(text) : old);
    QCOMPARE(Entries(folder.path()), QStringList{QStringLiteral("matrix.txt")});
  }
};

QTEST_MAIN(TestTextFile)
#include "test_text_file.moc"
