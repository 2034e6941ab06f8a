#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace quill::app {
namespace {

constexpr const char* kInstanceName = "Quillworks";

}  // namespace

SingleInstance::SingleInstance(QString folder) : folder_(std::move(folder)) {
  if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder_.isEmpty()) folder_ = QDir::tempPath();
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire() {
  if (lock_ && lock_->isLocked()) return true;
  QDir().mkpath(folder_);
  lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath("quillworks.lock"));
  // A lock left by a crashed instance is taken over (QLockFile checks whether its process lives).
  lock_->setStaleLockTime(0);
  if (!lock_->tryLock(0)) {
    QLocalSocket greeting;
    greeting.connectToServer(kInstanceName);
    if (greeting.waitForConnected(200)) {
      greeting.write("0 0\n");
      greeting.waitForBytesWritten(200);
      greeting.disconnectFromServer();
    }
    lock_.reset();
    return false;
  }
  // The greeting of a later instance is read and dropped: no window reacts to it.
  QLocalServer::removeServer(kInstanceName);
  server_ = std::make_unique<QLocalServer>();
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [server = server_.get()] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  server_->listen(kInstanceName);
  return true;
}

}  // namespace quill::app
