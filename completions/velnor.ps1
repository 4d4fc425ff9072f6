# PowerShell completion for velnor. Load it from your profile: . path\to\velnor.ps1
# velnor itself says what may come next (`velnor __complete <words>`): its command words and
# options, and after `call`, `help` or a shortcut the tools and flags of the catalogue that the
# signed-in user may run. When velnor cannot reach the service, no tool is offered.

Register-ArgumentCompleter -Native -CommandName velnor, velnor.exe -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    # The words before the one being completed, without the command's own name.
    $typed = @($commandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
        Select-Object -Skip 1 |
        ForEach-Object { if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) { $_.Value } else { $_.Extent.Text } })
    # Before 7.3, PowerShell drops an empty argument to a program; "" keeps it.
    $current = $wordToComplete
    if ($current -eq '' -and $PSVersionTable.PSVersion -lt [version]'7.3') { $current = '""' }
    # A candidate comes from the service's catalogue, so it goes on the line as one word that
    # PowerShell never expands or runs: letters, digits, "_" and "-" as they are, anything else in
    # single quotes, each quote mark inside doubled (PowerShell ends such a string at any of the
    # four single quote marks). Shown in the list as it is.
    & velnor __complete @typed $current 2>$null | ForEach-Object {
        $text = $_
        if ($text -notmatch '^[\w-]+$') {
            $text = "'" + ($text -replace "['\u2018\u2019\u201A\u201B]", '$0$0') + "'"
        }
        [System.Management.Automation.CompletionResult]::new($text, $_, 'ParameterValue', $_)
    }
}
