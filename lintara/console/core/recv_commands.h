// recv_commands.h - the receive list's commands over its log: the views (time, hex), select
// all, copy, find and find again, save, recording, clear; and new rows, which the list follows
// while its end is in view and nothing is selected.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "box_queue.h"
#include "console_view.h"
#include "recv_log.h"
#include "recv_queue.h"

class CRecvCommands {
public:
    // Everything given must outlive the part.
    CRecvCommands(IListView& list, IDialogHost& dialogs, CBoxQueue& boxes);
    CRecvCommands(const CRecvCommands&) = delete;
    CRecvCommands& operator=(const CRecvCommands&) = delete;

    // A chunk's row. A failed recording is told in a box once the running handler is done.
    void Append(const RecvChunk& chunk);
    // The row alone; RowsStored then tells the list, once for every row stored before it.
    void Store(const RecvChunk& chunk);
    void RowsStored();
    // Every row goes.
    void Clear();

    RecvView View() const { return m_log.View(); }
    void SetView(RecvView view);
    void ToggleTime();
    void ToggleHex();
    void SelectAll();
    bool HasSelection() const;
    // The selected lines as shown, each ended by a line feed.
    std::string SelectedText() const;
    void CopySelected();
    // Selects the next line after the selected one that contains the text, wrapping round;
    // false when none does.
    bool FindNext(const std::string& strText);
    void OpenFindDialog();
    void FindAgain();

    bool Save(const std::filesystem::path& path);
    void ChooseSaveFile();
    bool StartRecording(const std::filesystem::path& path);
    void StopRecording() { m_log.StopRecording(); }
    bool IsRecording() const { return m_log.IsRecording(); }
    void ToggleRecording();

    // Where a chooser starts; the folder of what was last chosen.
    const std::filesystem::path& Folder() const { return m_folder; }
    void SetFolder(std::filesystem::path folder) { m_folder = std::move(folder); }

    CRowStore& Rows() { return m_log.Rows(); }
    const CRowStore& Rows() const { return m_log.Rows(); }

private:
    std::optional<std::filesystem::path> Choose(FileRequest request);

    IListView& m_list;
    IDialogHost& m_dialogs;
    CBoxQueue& m_boxes;
    CRecvLog m_log;
    std::string m_strFind;
    std::string m_strRecordPath;  // UTF-8, for the box that tells a failed recording
    std::filesystem::path m_folder;
};
