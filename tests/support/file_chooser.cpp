/*
 * Sets the path on the native chooser itself, then runs the event loop until the chooser reports
 * exactly that path or the wait runs out.
 */
#include "support/file_chooser.h"

#include <gtk/gtk.h>
#include <wx/filename.h>

#include "support/gui_test.h"

namespace vrxtest
{

bool ChooseInFileChooser(wxFileDialog* dialog, const wxString& path)
{
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog->GetHandle());
    gtk_widget_realize(GTK_WIDGET(chooser));
    const wxFileName file(path);
    if (dialog->HasFlag(wxFD_SAVE))
    {
        // A file to be saved need not exist yet, so "/a/b.txt" goes in as folder "/a" and name
        // "b.txt".
        gtk_file_chooser_set_current_folder(chooser, file.GetPath().utf8_str());
        gtk_file_chooser_set_current_name(chooser, file.GetFullName().utf8_str());
    }
    else
    {
        gtk_file_chooser_set_filename(chooser, path.utf8_str());
    }
    return WaitFor(
        [&]
        {
            gchar* chosen = gtk_file_chooser_get_filename(chooser);
            const wxString got = chosen != nullptr ? wxString::FromUTF8(chosen) : wxString();
            g_free(chosen);
            return got == path;
        });
}

} // namespace vrxtest
