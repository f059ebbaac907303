// recv_commands.cpp - the receive list's commands.
#include "recv_commands.h"

#include "lintara/platform/netplat.h"
#include "list_policy.h"
#include "resource_ids.h"
#include "utf8.h"

CRecvCommands::CRecvCommands(IListView& list, IDialogHost& dialogs, CBoxQueue& boxes)
    : m_list(list), m_dialogs(dialogs), m_boxes(boxes) {}

// ---------------------------------------------------------------------------------------------
// Rows

void CRecvCommands::Append(const RecvChunk& chunk) {
    Store(chunk);
    RowsStored();
}

void CRecvCommands::Store(const RecvChunk& chunk) {
    std::string strError;
    if (!m_log.Append(chunk.nTimeMs, chunk.address, chunk.bytes, strError)) {
        // The menu entry shows the recording off already.
        m_boxes.Post(PendingBox::RecordFailure,
                     "接收转向文件失败：" + strError + "\n" + m_strRecordPath);
    }
}

void CRecvCommands::RowsStored() {
    // An operator who scrolled up or selected a line keeps the view.
    const ListViewState state = m_list.ViewState(IDC_LIST_RECV);
    if (LastEntryInView(state) && !state.bSelection) {
        m_list.FollowLastEntry(IDC_LIST_RECV);
    }
    m_list.RowsChanged(IDC_LIST_RECV);
}

void CRecvCommands::Clear() {
    m_log.Rows().Clear();
    m_list.RowsCleared(IDC_LIST_RECV);
    // Without this the freed rows stay resident: the heap keeps what it once grew to.
    netplat::ReturnFreeMemory();
}

// ---------------------------------------------------------------------------------------------
// Views, selection, find

void CRecvCommands::SetView(RecvView view) {
    m_log.SetView(view);
    m_list.RowsChanged(IDC_LIST_RECV);
}

void CRecvCommands::ToggleTime() {
    RecvView view = m_log.View();
    view.bTime = !view.bTime;
    SetView(view);
}

void CRecvCommands::ToggleHex() {
    RecvView view = m_log.View();
    view.bHex = !view.bHex;
    SetView(view);
}

void CRecvCommands::SelectAll() {
    m_list.SyncRows(IDC_LIST_RECV);
    m_list.SelectAll(IDC_LIST_RECV);
}

bool CRecvCommands::HasSelection() const {
    m_list.SyncRows(IDC_LIST_RECV);
    return m_list.SelectedEntry(IDC_LIST_RECV).has_value();
}

std::string CRecvCommands::SelectedText() const {
    m_list.SyncRows(IDC_LIST_RECV);
    return m_log.LinesText(m_list.SelectedEntries(IDC_LIST_RECV));
}

void CRecvCommands::CopySelected() {
    const std::string strText = SelectedText();
    if (!strText.empty()) {
        m_dialogs.SetClipboard(strText);
    }
}

bool CRecvCommands::FindNext(const std::string& strText) {
    m_list.SyncRows(IDC_LIST_RECV);
    const std::optional<std::size_t> nFound =
        m_log.FindAfter(strText, m_list.SelectedEntry(IDC_LIST_RECV));
    if (nFound) {
        m_list.SelectOnly(IDC_LIST_RECV, *nFound);
    }
    return nFound.has_value();
}

void CRecvCommands::OpenFindDialog() {
    const InputRequest request{IDD_FIND, "查找", m_strFind, false};
    m_boxes.BeginModal();
    m_dialogs.AskInput(request, [this](const std::string& strText, bool) {
        if (strText.empty()) {
            return InputOutcome{};
        }
        m_strFind = strText;
        return InputOutcome{FindNext(strText) ? std::string() : "找不到“" + strText + "”", false};
    });
    m_boxes.EndModal();
}

void CRecvCommands::FindAgain() {
    if (m_strFind.empty()) {
        OpenFindDialog();
    } else if (!FindNext(m_strFind)) {
        m_boxes.Show(BoxKind::Plain, "找不到“" + m_strFind + "”");
    }
}

// ---------------------------------------------------------------------------------------------
// Files

std::optional<std::filesystem::path> CRecvCommands::Choose(FileRequest request) {
    request.folder = m_folder;
    m_boxes.BeginModal();
    std::optional<std::filesystem::path> path = m_dialogs.ChooseFile(request);
    m_boxes.EndModal();
    if (!path || path->empty()) {
        return std::nullopt;
    }
    if (path->has_parent_path()) {
        m_folder = path->parent_path();
    }
    return path;
}

bool CRecvCommands::Save(const std::filesystem::path& path) {
    std::string strError;
    if (!m_log.Save(path, strError)) {
        m_boxes.Show(BoxKind::Warning, "保存失败：" + strError + "\n" + Utf8OfPath(path));
        return false;
    }
    return true;
}

void CRecvCommands::ChooseSaveFile() {
    FileRequest request;
    request.strCaption = "保存接收区";
    request.strDefaultName = "接收区.txt";
    request.bConfirmOverwrite = true;
    if (const std::optional<std::filesystem::path> path = Choose(std::move(request))) {
        Save(*path);
    }
}

bool CRecvCommands::StartRecording(const std::filesystem::path& path) {
    std::string strError;
    if (!m_log.StartRecording(path, strError)) {
        m_boxes.Show(BoxKind::Warning, "接收转向文件失败：" + strError + "\n" + Utf8OfPath(path));
        return false;
    }
    m_strRecordPath = Utf8OfPath(path);
    return true;
}

void CRecvCommands::ToggleRecording() {
    if (m_log.IsRecording()) {
        StopRecording();
        return;
    }
    // Appended to, so an existing file is no question of overwriting.
    FileRequest request;
    request.strCaption = "接收转向文件";
    request.strDefaultName = "接收.txt";
    if (const std::optional<std::filesystem::path> path = Choose(std::move(request))) {
        StartRecording(*path);
    }
}
