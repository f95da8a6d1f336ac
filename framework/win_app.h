#pragma once

#include <string>
#include <string_view>

#include "framework/cmd_target.h"

class CWnd;

// The application: the one object through which the framework's entry runs the program.
class CWinApp : public CCmdTarget {
public:
    // With no name the framework derives it from the executable when the application starts.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;

    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = winsys::SW_SHOWDEFAULT;
    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_lpCmdLine = "";

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL OnIdle(LONG lCount);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();

    winsys::WindowSystem* GetWindowSystem() const { return m_pSystem; }

protected:
    MSG m_msgCur;

private:
    friend BOOL AfxWinInit(winsys::WindowSystem& system, LPCTSTR lpCmdLine, int nCmdShow);
    friend void AfxWinTerm();
    friend int AfxWinMain(winsys::WindowSystem& system, LPCTSTR lpCmdLine, int nCmdShow);
    void DestroyMainWindow();

    winsys::WindowSystem* m_pSystem = nullptr;
    std::string m_strAppName;
    std::string m_strExeName;
    std::string m_strCmdLine;
};

// The module's application, or null before it is constructed and after it is destroyed.
CWinApp* AfxGetApp();
LPCTSTR AfxGetAppName();

// The executable name of a program at `path`: the file name with its last extension cut.
std::string AfxExeNameFromPath(std::string_view path);

// Binds the application to its window system and records how it was started.
BOOL AfxWinInit(winsys::WindowSystem& system, LPCTSTR lpCmdLine, int nCmdShow);
void AfxWinTerm();
// The framework's entry: initialise, InitInstance, Run, and the exit status.
int AfxWinMain(winsys::WindowSystem& system, LPCTSTR lpCmdLine, int nCmdShow);
