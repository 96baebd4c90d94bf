' A user's macro: walk a folder of result files with Dir, read each with Input #, and
' write a summary with Write #. The first part makes the folder as an acquisition run
' would leave it.
Sub WriteRun(path As String, sample As String, masses, intensities)
    Dim f As Integer, i As Integer
    f = FreeFile
    Open path For Output As #f
    Write #f, "Sample", "Mass", "Intensity", "Accepted"
    For i = LBound(masses) To UBound(masses)
        Write #f, sample, masses(i), intensities(i), intensities(i) >= 1000
    Next
    Close #f
End Sub

Sub Main()
    MkDir "results"
    WriteRun "results\run2.csv", "liver, B", Array(1046.54, 1296.68), Array(4100, 800)
    WriteRun "results\run1.csv", "liver, A", Array(1046.55, 2093.09, 1296.69), Array(5200, 1500, 950)
    WriteRun "results\RUN3.CSV", "serum", Array(904.47), Array(12000)
    Open "results\readme.txt" For Output As #1
    Print #1, "not a result file"
    Close #1

    Dim name As String, f As Integer, out As Integer
    Dim sample, mass, intensity, accepted, h1, h2, h3, h4
    Dim files As Integer, rows As Long, kept As Long, total As Double, best As Double, bestMass As Double
    out = FreeFile
    Open "summary.csv" For Output As #out
    Write #out, "File", "Sample", "Peaks", "Accepted", "Total intensity", "Strongest mass"
    name = Dir("results\*.csv")
    Do While name <> ""
        files = files + 1
        f = FreeFile
        Open "results\" & name For Input As #f
        Input #f, h1, h2, h3, h4
        rows = 0: kept = 0: total = 0: best = -1
        Do While Not EOF(f)
            Input #f, sample, mass, intensity, accepted
            rows = rows + 1
            If accepted Then kept = kept + 1
            total = total + intensity
            If intensity > best Then best = intensity: bestMass = mass
        Loop
        Close #f
        Write #out, LCase(name), sample, rows, kept, total, bestMass
        name = Dir
    Loop
    Write #out, "files", files
    Close #out

    Dim line As String
    Open "summary.csv" For Input As #1
    Do Until EOF(1)
        Line Input #1, line
        Debug.Print line
    Loop
    Close #1
    Debug.Print "bytes"; FileLen("summary.csv")
End Sub
