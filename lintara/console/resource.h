// resource.h - numbers of the dialogs, controls, strings and icons of the console.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_LINTARA_DIALOG 102
#define IDD_SEND 103
#define IDD_REPLY 104
#define IDD_FIND 105
#define IDI_ABOUTICON 128
#define IDR_MAINFRAME 130

#define IDC_EDIT_PORT 1000
#define IDC_BTN_LISTEN 1001
#define IDC_BTN_CLOSE 1002
#define IDC_LIST_RECV 1003
#define IDC_LIST_CLIENTS 1004
#define IDC_CHECK_AUTOREPLY 1009
#define IDC_BTN_DISCONNECT 1010
#define IDC_EDIT_ADDRESS 1011
#define IDC_BTN_CLEAR 1012

// The small input dialogs: send, reply, find.
#define IDC_INPUT_TEXT 1020
#define IDC_INPUT_HEX 1021
#define IDC_INPUT_GO 1022
#define IDC_INPUT_STATUS 1023

#define IDM_ABOUTBOX 0x0010

// Context menu commands of list 1003 (and their accelerators), list 1004 and check box 1009.
#define ID_RECV_COPY 32771
#define ID_RECV_SELECT_ALL 32772
#define ID_RECV_SHOW_TIME 32773
#define ID_RECV_SHOW_HEX 32774
#define ID_RECV_FIND 32775
#define ID_RECV_FIND_NEXT 32776
#define ID_RECV_SAVE 32777
#define ID_RECV_TO_FILE 32778
#define ID_CLIENT_SEND 32781
#define ID_CLIENT_SEND_ALL 32782
#define ID_CLIENT_DISCONNECT 32783
#define ID_CLIENT_INFO 32784
#define ID_REPLY_TEXT 32791

// Controls without a number of their own.
#define IDC_STATIC (-1)
