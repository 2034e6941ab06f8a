#pragma once
// One Quillworks per user: a lock file in the user's runtime folder, and a local socket named
// "Quillworks" that a second instance greets before it ends (nobody answers the greeting).
#include <QLocalServer>
#include <QLockFile>
#include <QString>
#include <memory>

namespace quill::app {

class SingleInstance {
 public:
  // folder: where the lock lives; empty for the user's runtime folder.
  explicit SingleInstance(QString folder = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock; false when another instance holds it (that instance is then greeted).
  bool Acquire();

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace quill::app
