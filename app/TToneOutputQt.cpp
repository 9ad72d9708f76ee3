// The tone where there is neither ALSA nor Win32: Qt has no tone of a given pitch, so the
// desktop's alert sound stands in. Qt wants it played on the window's thread.
#include "TToneOutput.h"

#include <QApplication>
#include <QMetaObject>

namespace qorvel {

void PlayTone(const std::string& /*device*/, int /*hz*/, std::chrono::milliseconds /*length*/,
              const std::atomic<bool>& stopping)
{
    if (!stopping && QCoreApplication::instance() != nullptr) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QApplication::beep,
                                  Qt::QueuedConnection);
    }
}

} // namespace qorvel
