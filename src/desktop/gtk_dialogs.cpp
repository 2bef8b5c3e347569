/*
 * Shows the native GTK file chooser for a dialog request and passes the user's choice to a
 * callback. GtkDialogProvider::show packs the request, the callback and the parent lookup into a
 * heap Job and sends it to the main context, where open_dialog builds the chooser. The Job then
 * hangs on the chooser as object data until on_response takes it off and answers. Ownership moves
 * one way, from show to open_dialog to the chooser to on_response, so each step must hand the
 * pointer on exactly once.
 */
#include "desktop/gtk_dialogs.h"

#include "desktop/gobject_ref.h"
#include "text.h"

#include <climits>

#include <memory>

namespace desktop {

namespace {

struct Job {
  dialog::Request request;
  std::function<void(dialog::Outcome)> done;
  std::function<GtkWindow*()> parent;
};

constexpr const char* kJobKey = "halvec-dialog-job";
// Filters a dialog offers, and patterns a filter holds, at most.
constexpr size_t kMaxFilters = 64;

// A dialog finalised without an answer deletes its job, which drops the callback unanswered.
void delete_job(gpointer data) { delete static_cast<Job*>(data); }

void on_response(GtkNativeDialog* native, gint response, gpointer) {
  // Stealing takes the job off without running delete_job, so the callback survives and a second
  // response finds null.
  std::unique_ptr<Job> job(static_cast<Job*>(g_object_steal_data(G_OBJECT(native), kJobKey)));
  if (!job) return;  // answered already
  auto held = adopt(native);  // the reference open_dialog made
  dialog::Outcome outcome;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
      outcome = std::filesystem::path(name);
      g_free(name);
    }
  }
  // The callback runs last, after the chooser's reference is gone, because it may run anything,
  // including a request for another dialog.
  auto done = std::move(job->done);
  held.reset();
  done(std::move(outcome));
}

gboolean open_dialog(gpointer data) {
  auto* job = static_cast<Job*>(data);
  const auto& q = job->request;
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (q.kind == dialog::Kind::SaveFile) action = GTK_FILE_CHOOSER_ACTION_SAVE, accept = "_Save";
  if (q.kind == dialog::Kind::PickFolder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, accept = "_Select";
  GtkWindow* parent = job->parent ? job->parent() : nullptr;
  // Held until its response (on_response drops it).
  GtkFileChooserNative* native = gtk_file_chooser_native_new(text::display_cut(q.title, text::kTitleChars).c_str(),
                                                              parent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // A start folder too long for a path is skipped; the dialog still opens, in a folder GTK picks.
  if (q.start_dir && q.start_dir->native().size() < PATH_MAX) gtk_file_chooser_set_current_folder(chooser, q.start_dir->c_str());
  if (q.kind == dialog::Kind::SaveFile && q.default_name)
    gtk_file_chooser_set_current_name(chooser, text::display_cut(*q.default_name, NAME_MAX).c_str());
  // Replacing an existing file needs the user's yes.
  if (q.kind == dialog::Kind::SaveFile) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  for (size_t i = 0; i < q.filters.size() && i < kMaxFilters; ++i) {
    const auto& f = q.filters[i];
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text::display_cut(f.name, text::kLabelChars).c_str());
    for (size_t k = 0; k < f.extensions.size() && k < kMaxFilters; ++k)
      gtk_file_filter_add_pattern(filter, dialog::case_blind_pattern(text::display_cut(f.extensions[k], text::kLabelChars)).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  // From here the chooser owns the job. It is attached before the dialog is shown, since
  // on_response finds it only through this key.
  g_object_set_data_full(G_OBJECT(native), kJobKey, job, delete_job);
  g_signal_connect(native, "response", G_CALLBACK(on_response), nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkDialogProvider::GtkDialogProvider(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

void GtkDialogProvider::show(dialog::Request request, std::function<void(dialog::Outcome)> done) {
  // parent_ is copied, so the job does not need the provider to outlive it.
  auto* job = new Job{std::move(request), std::move(done), parent_};
  g_main_context_invoke(nullptr, open_dialog, job);
}

}  // namespace desktop
