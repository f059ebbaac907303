// recv_commands.h - the receive list's commands over its log: the views (time, hex), select
// all, copy, find and find again, save, recording, clear; and new rows, which the list follows
// while its end is in view and nothing is selected.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "box_queue.h"
#include "commands.h"
#include "console_view.h"
#include "recv_log.h"
#include "recv_queue.h"
#include "resource_ids.h"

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
    // For a caller that appends rows its own way; the recording's file for its failure text.
    CRecvLog& Log() { return m_log; }
    const std::string& RecordPath() const { return m_strRecordPath; }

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

// The receive list's rows of a command table, for every window that has the list: the labels
// and keys are defined here once. Handler::Recv() gives the part.
template <class Handler>
std::vector<CommandRow<Handler>> RecvCommandRows() {
    using H = Handler;
    // clang-format off
    return {
        {ID_RECV_COPY, "复制(&C)", 'C', kModCtrl, true, [](H& h) { h.Recv().CopySelected(); },
         nullptr, [](const H& h) { return h.Recv().HasSelection(); }},
        {ID_RECV_SELECT_ALL, "全选(&A)", 'A', kModCtrl, true, [](H& h) { h.Recv().SelectAll(); }},
        {ID_RECV_SHOW_TIME, "显示时间(&T)", 'T', kModCtrl, false, [](H& h) { h.Recv().ToggleTime(); },
         [](const H& h) { return h.Recv().View().bTime; }},
        {ID_RECV_SHOW_HEX, "十六进制显示(&H)", 'H', kModCtrl, false,
         [](H& h) { h.Recv().ToggleHex(); }, [](const H& h) { return h.Recv().View().bHex; }},
        {ID_RECV_FIND, "查找(&F)…", 'F', kModCtrl, false, [](H& h) { h.Recv().OpenFindDialog(); }},
        {ID_RECV_FIND_NEXT, "查找下一个(&N)", kKeyF3, kModNone, false,
         [](H& h) { h.Recv().FindAgain(); }},
        {ID_RECV_SAVE, "保存接收区(&S)…", 'S', kModCtrl, false,
         [](H& h) { h.Recv().ChooseSaveFile(); }},
        {ID_RECV_TO_FILE, "接收转向文件(&R)…", kKeyNone, kModNone, false,
         [](H& h) { h.Recv().ToggleRecording(); }, [](const H& h) { return h.Recv().IsRecording(); }},
    };
    // clang-format on
}
