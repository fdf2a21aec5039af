import QtQuick
import QtQuick.Dialogs

// The file dialog, shown for one request of QmlFileDialogs after another: the system's
// own where there is one, Qt's otherwise.
FileDialog {
    id: dialog
    rejectLabel: "Avbryt"
    // The app asks itself before replacing a file, the same on every platform.
    options: FileDialog.DontConfirmOverwrite

    function show(request) {
        dialog.title = request.title
        dialog.fileMode = request.mode === "save" ? FileDialog.SaveFile
                : request.mode === "openMany" ? FileDialog.OpenFiles : FileDialog.OpenFile
        dialog.nameFilters = request.nameFilters
        dialog.acceptLabel = request.acceptLabel
        dialog.currentFolder = request.folder
        if (request.file)
            dialog.selectedFile = request.file
        dialog.open()
    }
}
