// The dialog provider over GTK: GtkFileChooserNative, created on the main thread, answering on its
// response signal (each dialog answers once; a dialog destroyed without an answer drops the callback).
#pragma once
#include "dialog.h"

#include <gtk/gtk.h>

#include <functional>

namespace desktop {

class GtkDialogProvider : public dialog::Provider {
 public:
  // parent: the window the dialogs belong to, asked on the main thread; none gives free-standing dialogs.
  explicit GtkDialogProvider(std::function<GtkWindow*()> parent = {});
  void show(dialog::Request request, std::function<void(dialog::Outcome)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace desktop
