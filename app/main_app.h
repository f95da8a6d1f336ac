#pragma once

#include "framework/framework.h"

// The application: creates the main frame window, places it, shows it and paints it once.
class CMainApp : public CWinApp {
public:
    CMainApp();
    ~CMainApp() override;

    BOOL InitInstance() override;
};

extern CMainApp theApp;
