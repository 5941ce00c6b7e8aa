#include "SafeFileWriter.h"

#include "DemoLogging.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace SteloxDemo {

bool WriteFileSafely(const QString& path, const std::function<bool(const char* temporaryPath)>& write)
{
  static QAtomicInt counter;
  const QFileInfo target(path);
  const QString suffix = target.suffix().isEmpty() ? QString() : QStringLiteral(".") + target.suffix();
  const QString temporary =
      target.path() + QStringLiteral("/.") + target.completeBaseName() +
      QStringLiteral(".partial-%1-%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1)) +
      suffix;
  const QByteArray temporaryLocal = temporary.toLocal8Bit();
  const QByteArray targetLocal = path.toLocal8Bit();
  const bool written = write(temporaryLocal.constData()) && QFileInfo::exists(temporary) &&
                       std::rename(temporaryLocal.constData(), targetLocal.constData()) == 0;
  if (!written) {
    std::remove(temporaryLocal.constData());
    qCWarning(logPipeline) << "Could not write" << path;
  }
  return written;
}

}  // namespace SteloxDemo
