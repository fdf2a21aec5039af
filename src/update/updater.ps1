$ErrorActionPreference = "Stop"

# Written by the program for one update attempt; every value below is filled in then.
$AppName = __APP_NAME__
$ShortcutName = __SHORTCUT_NAME__
$IconFileName = __ICON_NAME__
$Install = __INSTALL__
$Source = __SOURCE__
$Stage = __STAGE__
$Previous = __PREVIOUS__
$Exe = __EXE__
$Expected = __EXPECTED__
$CurrentPid = __PID__
$Ready = __READY__
$Failed = __FAILED__
$Log = __LOG__
$Zip = __ZIP__
$Extract = __EXTRACT__
$TaskName = __TASK_NAME__

# One updater per attempt: when the launcher gives up on its task, the program starts
# this script directly, and the task may still start it as well. The first one to
# create the lock file wins; any later one leaves without touching log or markers.
$LockFile = [System.IO.Path]::ChangeExtension($Ready, '.lock')
try {
    $LockStream = [System.IO.File]::Open($LockFile, [System.IO.FileMode]::CreateNew,
        [System.IO.FileAccess]::Write, [System.IO.FileShare]::None)
} catch {
    exit 0
}
# Every way out of the attempt from here on frees the lock, so a later update can run.
function Exit-Updater([int]$Code) {
    try { $LockStream.Dispose() } catch { }
    try { Remove-Item -LiteralPath $LockFile -Force -ErrorAction SilentlyContinue } catch { }
    exit $Code
}

function Log([string]$Text) {
    $line = (Get-Date).ToString('yyyy-MM-dd HH:mm:ss.fff') + '  ' + $Text
    Write-Host $line
    # A desktop that cannot be written must not stop the update itself.
    try { Add-Content -LiteralPath $Log -Value $line -Encoding UTF8 } catch { }
}

function Write-Marker([string]$Path, [string]$Text) {
    try { [System.IO.File]::WriteAllText($Path, $Text, (New-Object System.Text.UTF8Encoding $true)) } catch { }
}

function Get-AppVersion([string]$Path) {
    $info = (Get-Item -LiteralPath $Path).VersionInfo
    if ($null -eq $info -or $null -eq $info.FileVersion) { return '' }
    return $info.FileVersion.Trim()
}

function Write-AppShortcuts {
    $target = Join-Path $Install $Exe
    if (-not (Test-Path -LiteralPath $target -PathType Leaf)) {
        throw ('Kan inte skapa genvagar: ' + $target + ' saknas.')
    }
    $icon = Join-Path $Install $IconFileName
    if (-not (Test-Path -LiteralPath $icon -PathType Leaf)) { $icon = $target }
    $shell = New-Object -ComObject WScript.Shell
    $folders = @([Environment]::GetFolderPath('Desktop'), [Environment]::GetFolderPath('Programs'))
    foreach ($folder in $folders) {
        [System.IO.Directory]::CreateDirectory($folder) | Out-Null
        $link = $shell.CreateShortcut((Join-Path $folder ($ShortcutName + '.lnk')))
        $link.TargetPath = $target
        $link.WorkingDirectory = $Install
        $link.Description = $AppName
        $link.IconLocation = $icon + ',0'
        $link.Save()
    }
}

function Start-InstalledApp {
    $target = Join-Path $Install $Exe
    if (-not (Test-Path -LiteralPath $target -PathType Leaf)) { return $null }
    $process = Start-Process -FilePath $target -WorkingDirectory $Install -PassThru
    # Holding the handle keeps the exit code readable after the process has ended.
    $null = $process.Handle
    return $process
}

function Test-OriginalApp {
    return $null -ne (Get-Process -Id $CurrentPid -ErrorAction SilentlyContinue)
}

try {
    Set-Content -LiteralPath $Log -Value ($AppName + ' Windows Updater 2.0') -Encoding UTF8
} catch { }
Log ('Updater startad. Forvantad version: ' + $Expected)
Log ('Kalla: ' + $Source)
Log ('Installation: ' + $Install)
Log ('Staging: ' + $Stage)
Log ('Rollback: ' + $Previous)

if ($TaskName) {
    try { Unregister-ScheduledTask -TaskName $TaskName -Confirm:$false -ErrorAction SilentlyContinue } catch { }
}

# ---- Phase A: the old program is still running; only the stage folder is written.
try {
    $sourceExe = Join-Path $Source $Exe
    if (-not (Test-Path -LiteralPath $sourceExe -PathType Leaf)) { throw ('Kallpaketet saknar ' + $Exe + '.') }
    $version = Get-AppVersion $sourceExe
    Log ('Kallans FileVersion: ' + $version)
    if ($version -cne $Expected) {
        throw ('Fel version i paketet. Forvantad ' + $Expected + ', hittade ' + $version + '.')
    }

    if (Test-Path -LiteralPath $Stage) { Remove-Item -LiteralPath $Stage -Recurse -Force }
    [System.IO.Directory]::CreateDirectory($Stage) | Out-Null
    Get-ChildItem -LiteralPath $Source -Force | Copy-Item -Destination $Stage -Recurse -Force

    # The local uninstaller belongs to this computer, not to the package.
    if (Test-Path -LiteralPath $Install) {
        $keep = @()
        try { $keep = @(Get-ChildItem -LiteralPath $Install -Filter 'AVINSTALLERA_*.bat' -File) } catch { $keep = @() }
        foreach ($file in $keep) { Copy-Item -LiteralPath $file.FullName -Destination $Stage -Force }
    }

    $stageExe = Join-Path $Stage $Exe
    if (-not (Test-Path -LiteralPath $stageExe -PathType Leaf)) { throw ('Staging saknar ' + $Exe + ' efter kopiering.') }
    $version = Get-AppVersion $stageExe
    Log ('Staging FileVersion: ' + $version)
    if ($version -cne $Expected) {
        throw ('Staging har fel version. Forvantad ' + $Expected + ', hittade ' + $version + '.')
    }

    [System.IO.File]::WriteAllText($Ready, 'READY', [System.Text.Encoding]::ASCII)
    Log 'READY: staging ar verifierad. Huvudappen kan stangas.'
} catch {
    $message = 'FORBEREDELSEFEL: ' + $_.Exception.Message
    Log $message
    Write-Marker $Failed $message
    Exit-Updater 10
}

# ---- Phase B: the old program ends; the folders are swapped and the new build started.
$moved = $false
$newApp = $null
try {
    $waitStart = Get-Date
    while ((Test-OriginalApp) -and ((Get-Date) - $waitStart).TotalSeconds -lt 45) {
        Start-Sleep -Milliseconds 200
    }
    if (Test-OriginalApp) {
        Log ('Huvudappen stangde inte inom 45 s. Stoppar endast ursprungligt PID ' + $CurrentPid + '.')
        try { Stop-Process -Id $CurrentPid -Force } catch { }
        Start-Sleep -Milliseconds 800
    }
    if (Test-OriginalApp) { throw 'Den gamla app-processen kunde inte stangas.' }
    Log 'Ursprunglig app-process ar stangd.'

    # Leftovers of this installation only; the same program started elsewhere keeps running.
    $exeBase = [System.IO.Path]::GetFileNameWithoutExtension($Exe)
    $installedExe = [System.IO.Path]::GetFullPath((Join-Path $Install $Exe))
    foreach ($process in @(Get-Process -Name $exeBase -ErrorAction SilentlyContinue)) {
        $id = $process.Id
        $path = $null
        try { $path = $process.Path } catch { $path = $null }
        if (-not $path) { continue }
        try {
            $same = [string]::Equals([System.IO.Path]::GetFullPath($path), $installedExe,
                [System.StringComparison]::OrdinalIgnoreCase)
            if ($same) {
                Log ('Stoppar kvarvarande process PID ' + $id + ' fran installationsmappen.')
                Stop-Process -Id $id -Force
            }
        } catch {
            Log ('VARNING: kunde inte kontrollera/stoppa PID ' + $id + ': ' + $_.Exception.Message)
        }
    }
    Start-Sleep -Milliseconds 500

    if (Test-Path -LiteralPath $Previous) { Remove-Item -LiteralPath $Previous -Recurse -Force }
    if (-not (Test-Path -LiteralPath $Install)) { throw ('Installationsmappen saknas precis fore byte: ' + $Install) }
    [System.IO.Directory]::Move($Install, $Previous)
    $moved = $true
    Log 'Foregaende installation flyttad till rollback-mappen.'
    [System.IO.Directory]::Move($Stage, $Install)
    Log 'Ny installation aktiverad.'

    $installedPath = Join-Path $Install $Exe
    if (-not (Test-Path -LiteralPath $installedPath -PathType Leaf)) { throw ('Ny installation saknar ' + $Exe + '.') }
    $version = Get-AppVersion $installedPath
    Log ('Installerad FileVersion: ' + $version)
    if ($version -cne $Expected) { throw ('Installerad version ar ' + $version + ', forvantade ' + $Expected + '.') }

    Write-AppShortcuts
    Log 'Genvagar verifierade.'

    try {
        $iconTool = Join-Path $env:SystemRoot 'System32\ie4uinit.exe'
        if (Test-Path -LiteralPath $iconTool -PathType Leaf) {
            Start-Process -FilePath $iconTool -ArgumentList '-show' -WindowStyle Hidden
        }
    } catch {
        Log ('VARNING: ikoncache kunde inte uppdateras: ' + $_.Exception.Message)
    }

    try { $newApp = Start-InstalledApp } catch { $newApp = $null }
    if ($null -eq $newApp) { throw 'Den nya appen kunde inte startas.' }
    Log ('Ny app startad med PID ' + $newApp.Id + '.')
    Start-Sleep -Seconds 3
    if ($newApp.HasExited) {
        throw ('Den nya appen avslutades direkt efter start (ExitCode ' + $newApp.ExitCode + ').')
    }

    Log ('UPPDATERING KLAR: ' + $AppName + ' ' + $Expected)
    Log ('Rollback-kopia behalls tills nasta lyckade uppdatering: ' + $Previous)
    foreach ($leftover in @($Zip, $Ready, $Failed)) {
        try { Remove-Item -LiteralPath $leftover -Force -ErrorAction SilentlyContinue } catch { }
    }
    try { Remove-Item -LiteralPath $Extract -Recurse -Force -ErrorAction SilentlyContinue } catch { }
    Exit-Updater 0
} catch {
    $message = 'UPPDATERINGSFEL: ' + $_.Exception.Message
    Log $message
    Write-Marker $Failed $message

    try {
        if ($null -ne $newApp -and -not $newApp.HasExited) {
            Stop-Process -Id $newApp.Id -Force
            Start-Sleep -Milliseconds 500
        }
    } catch { }

    if ($moved) {
        try {
            if (Test-Path -LiteralPath $Install) { Remove-Item -LiteralPath $Install -Recurse -Force }
            if (Test-Path -LiteralPath $Previous) {
                [System.IO.Directory]::Move($Previous, $Install)
                Log 'ROLLBACK: foregaende installation aterstalld.'
            }
        } catch {
            Log ('KRITISKT: rollback misslyckades: ' + $_.Exception.Message)
        }
    }

    try {
        if (Test-Path -LiteralPath (Join-Path $Install $Exe) -PathType Leaf) {
            Write-AppShortcuts
            $oldApp = Start-InstalledApp
            Log ('Foregaende app startad igen med PID ' + $oldApp.Id + '.')
        }
    } catch {
        Log ('VARNING: kunde inte starta foregaende app: ' + $_.Exception.Message)
    }

    Write-Host ''
    Write-Host ('=' * 60)
    Write-Host '  UPPDATERINGEN MISSLYCKADES'
    Write-Host ('=' * 60)
    Write-Host ''
    Write-Host 'Foregaende version har aterstallts om det var mojligt.'
    Write-Host ('Logg: ' + $Log)
    Write-Host ''
    try { Start-Process -FilePath 'notepad.exe' -ArgumentList ('"' + $Log + '"') } catch { }
    Exit-Updater 20
}
