// resource_ids.h - numbers of the dialogs, controls, strings and icons of the console.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_LINTARA_DIALOG 102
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

#define IDM_ABOUTBOX 0x0010

// Controls without a number of their own.
#define IDC_STATIC (-1)
