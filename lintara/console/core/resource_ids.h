// resource_ids.h - numbers of the dialogs, controls, strings and icons of the console.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_LINTARA_DIALOG 102
#define IDD_SEND 103
#define IDD_REPLY 104
#define IDD_FIND 105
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
// The status line under the buttons.
#define IDC_STATUS_LINE 1013

// The buttons that end a dialog, numbered as the dialog managers number them.
#define ID_DLG_OK 1
#define ID_DLG_CANCEL 2

// The small input dialogs: send, reply, find.
#define IDC_INPUT_TEXT 1020
#define IDC_INPUT_HEX 1021
#define IDC_INPUT_GO 1022
#define IDC_INPUT_STATUS 1023
// The send dialog's own: the line ending, the history, the repeated send, a file, and the line
// that shows what is under way.
#define IDC_INPUT_ENDING 1024
#define IDC_INPUT_HISTORY 1025
#define IDC_INPUT_INTERVAL 1026
#define IDC_INPUT_REPEAT 1027
#define IDC_INPUT_FILE 1028
#define IDC_INPUT_ACTIVITY 1029

#define IDM_ABOUTBOX 0x0010

// Context menu commands of list 1003 (and their accelerators), list 1004 and check box 1009.
#define ID_RECV_COPY 2001
#define ID_RECV_SELECT_ALL 2002
#define ID_RECV_SHOW_TIME 2003
#define ID_RECV_SHOW_HEX 2004
#define ID_RECV_FIND 2005
#define ID_RECV_FIND_NEXT 2006
#define ID_RECV_SAVE 2007
#define ID_RECV_TO_FILE 2008
#define ID_CLIENT_SEND 2011
#define ID_CLIENT_SEND_ALL 2012
#define ID_CLIENT_DISCONNECT 2013
#define ID_CLIENT_INFO 2014
#define ID_REPLY_TEXT 2021

// Controls without a number of their own.
#define IDC_STATIC (-1)
